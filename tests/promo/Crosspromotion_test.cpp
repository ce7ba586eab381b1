// The promotion catalogue and its icon cache against a catalogue server on 127.0.0.1.
#include "promo/Crosspromotion.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/services/DataFolder.h"
#include "platform/services/LocalTime.h"
#include "platform/services/Preferences.h"
#include "promo/JsonHelper.h"
#include "promo/PromoTestSupport.h"

using platform::LogLevel;
using promo_test::CatalogueServer;
namespace fs = std::filesystem;

namespace {

// Each test drives one Crosspromotion component on an engine whose HTTP is set up for the loopback
// server. Data files and preferences outlive an engine reset, so a test plays several app starts
// by calling Restart and then MakeCatalogue. What happened is read from the server's hit counts,
// the log, the stored files and the component's own lists.
class CrosspromotionTest : public testing_support::EngineFixture {
  protected:
    CrosspromotionTest() { testing_support::InstallLoopbackHttp(*engine); }

    // Plays the next start of the app. HTTP has to be installed again because the reset gives a
    // new engine, and the log is emptied so that later checks see lines of this start only. The
    // server's hit counts carry on, so tests compare totals or differences. Take a new reference
    // from MakeCatalogue afterwards.
    void Restart() {
        ResetEngine();
        testing_support::InstallLoopbackHttp(*engine);
        log.Clear();
    }
    // An empty address selects the fixture's own server. The clock is replaced by a fixed time, so
    // the age of a stored "crossdate" is exact and does not drift while the test steps.
    Crosspromotion& MakeCatalogue(const std::string& address = "") {
        return Make("Crosspromotion").AddComponent<Crosspromotion>([&](Crosspromotion& c) {
            c.catalogueAddress = address.empty() ? server.CatalogueUrl() : address;
            c.localClock = promo_test::TestNow;
        });
    }
    platform::Preferences& Prefs() { return *engine->GetServices().Get<platform::Preferences>(); }
    fs::path DataPath() { return engine->GetServices().Get<platform::DataFolder>()->Path(); }
    // A file that is missing or cannot be opened gives an empty string, so a search for expected
    // text then fails in the calling test.
    std::string CacheText() {
        std::ifstream in(DataPath() / "crosspromo.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Stores the version and a "crossdate" as a previous start would have left them.
    void StoreGate(const std::string& crossdate) {
        // The version has to match the running one, because a different version forces a fetch
        // whatever the date says. Only with it in place does "crossdate" decide.
        Prefs().SetString("version", std::string(platform::AppServices::VersionText()));
        Prefs().SetString("crossdate", crossdate);
    }

    // Belongs to the fixture and not to the engine, which is why its hit counts add up over every
    // Restart within a test.
    CatalogueServer server;
};

TEST_F(CrosspromotionTest, FirstStartFetchesStoresCacheAndIconsAndDropsThisApp) {
    server.ServeSample();
    auto& catalogue = MakeCatalogue();
    StepSeconds(3.5);

    EXPECT_EQ(server.CatalogueHits(), 1);
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "Aplicativo atual encontrado na crosspromo e será excluído: catstage"));
    ASSERT_EQ(catalogue.names, (std::vector<std::string>{"Moon Hop", "Drum Kit", "Tide Pool"}));
    // The dropped app has the key "catstage", and this link ends in "catstage-pro". It stays in
    // the list because the whole last part of the link has to match, not just its beginning.
    EXPECT_EQ(catalogue.links[2], "https://apps.example/catstage-pro");
    // The running app is taken out before icons are fetched, so its picture is never requested.
    EXPECT_EQ(server.IconHits("cat.png"), 0);
    for (const char* file : {"Moon Hop.png", "Drum Kit.png", "Tide Pool.png"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::is_regular_file(DataPath() / "images" / file));
    }
    ASSERT_EQ(catalogue.sprites.size(), 3u);
    for (auto& sprite : catalogue.sprites) {
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->width, 16);
        EXPECT_EQ(sprite->pixelsPerUnit, 100);
    }

    // Pretty printed, members in the order icon, iconLocal, link, name.
    std::string cache = CacheText();
    // The path is built the way the component stores it, as an absolute path with the app's name
    // as the file name. Four spaces per level put the entry at 8 and its members at 12, and the
    // closing comma shows that another entry follows.
    std::string moonPath = (DataPath() / "images/Moon Hop.png").string();
    std::string expectedFirst = "        {\n            \"icon\": \"" + server.IconUrl("moon.png") +
                                "\",\n            \"iconLocal\": \"" + moonPath +
                                "\",\n            \"link\": \"https://apps.example/moonhop\",\n"
                                "            \"name\": \"Moon Hop\"\n        },";
    EXPECT_NE(cache.find(expectedFirst), std::string::npos) << cache;
    EXPECT_EQ(Prefs().GetString("version"), platform::AppServices::VersionText());
    // The stored text is parsed before it is compared, so the check is on the moment in time and
    // does not depend on how the local offset is written.
    EXPECT_EQ(platform::ParseIso8601(Prefs().GetString("crossdate")), promo_test::TestNow());
}

// Three starts share one data folder. The first fetches, the second lives on the stored copy, and
// the third fetches again because of its version, so the catalogue total goes 1, 1, 2.
TEST_F(CrosspromotionTest, RecentCopyIsUsedWithoutARequestUntilTheVersionChanges) {
    server.ServeSample();
    MakeCatalogue();
    StepSeconds(3.5);
    ASSERT_EQ(server.CatalogueHits(), 1);

    Restart();
    auto& second = MakeCatalogue();
    StepSeconds(3.5);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Crosspromo data is recent"));
    EXPECT_EQ(server.CatalogueHits(), 1);
    // The total is still the one from the first start, so the second start took the picture from
    // its file.
    EXPECT_EQ(server.IconHits("moon.png"), 1);
    EXPECT_EQ(second.names.size(), 3u);

    Restart();
    // Set before the component is made, since the decision falls during its start. The stored date
    // is still current here, so the version alone causes the second request.
    Prefs().SetString("version", "0.0.0-older");
    MakeCatalogue();
    StepSeconds(1);
    EXPECT_EQ(server.CatalogueHits(), 2);
    EXPECT_FALSE(log.Contains(LogLevel::Info, "Crosspromo data is recent"));
}

// The limit is inclusive: 72 hours, or 3.0 days, still counts as recent and one second more does
// not. A date in the future also counts as recent, while a text that cannot be read as a date
// leads to a fetch.
TEST_F(CrosspromotionTest, FreshnessGateOnCrossdate) {
    server.ServeSample();
    using std::chrono::hours;
    using std::chrono::seconds;
    auto now = promo_test::TestNow();
    struct Row {
        const char* name;
        std::string crossdate;
        bool fetches;
    };
    // The test clock stands at 04:26:40 UTC on 23 December 2026, as the row that is one minute old
    // shows. The regional row names that same clock reading, yet it fetches because its pattern is
    // not ISO 8601.
    const Row rows[] = {
        {"exactly 3.0 days old", platform::FormatLocalIso8601(now - hours(72)), false},
        {"3 days and 1 second old", platform::FormatLocalIso8601(now - hours(72) - seconds(1)), true},
        {"a day in the future", platform::FormatLocalIso8601(now + hours(24)), false},
        {"UTC form one minute old", "2026-12-23T04:25:40Z", false},
        {"regional pattern that cannot be read", "23/12/2026 04:26:40", true},
        {"empty", "", true},
    };
    int hits = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Restart();
        // Has to be repeated in each row, because a row that fetches stores a new "crossdate" of
        // its own.
        StoreGate(row.crossdate);
        MakeCatalogue();
        // Long enough for the first request and far below the 10 second retry. That matters in the
        // first row, where no cache file exists yet: the date says recent, the copy cannot be
        // read, and a later retry would add a hit.
        StepSeconds(0.5);
        int now_hits = server.CatalogueHits();
        EXPECT_EQ(now_hits - hits, row.fetches ? 1 : 0);
        EXPECT_EQ(log.Contains(LogLevel::Info, "Crosspromo data is recent"), !row.fetches);
        hits = now_hits;
    }
}

// Nothing listens at the address, so each attempt fails at once. With the first failure near the
// start and a 10 second wait after each one, failures fall near 0, 10, 20, 30 and 40 seconds,
// which makes five before the loop ends at 45.
TEST_F(CrosspromotionTest, UnreachableServerIsTriedAgainEvery10SecondsOneAtATime) {
    auto& catalogue = MakeCatalogue("http://127.0.0.1:1/crosspromo/com.zorvikonmedia.test.json");
    auto* http = engine->GetServices().Get<platform::HttpClient>();
    std::vector<double> failures;
    int maxInFlight = 0;
    StepFrames(1);
    while (Now() < 45) {
        // Counting the line before and after a single frame ties each failure to the frame that
        // logged it, which gives the times for the interval check.
        int before = log.Count(LogLevel::Warning, "JSON DOWNLOAD ERROR, TRYING AGAIN in 10s...");
        StepFrames(1);
        maxInFlight = std::max(maxInFlight, http->ActiveTransfers());
        if (log.Count(LogLevel::Warning, "JSON DOWNLOAD ERROR, TRYING AGAIN in 10s...") > before)
            failures.push_back(Now());
    }
    ASSERT_EQ(failures.size(), 5u);
    // A gap may never be shorter than the announced wait. The extra quarter second leaves room for
    // whole frames and for the connection attempt itself.
    for (size_t i = 1; i < failures.size(); ++i) {
        EXPECT_GE(failures[i] - failures[i - 1], 10.0);
        EXPECT_LT(failures[i] - failures[i - 1], 10.25);
    }
    // Sampled after every frame, so a retry that began while an earlier transfer was still running
    // would show up as 2.
    EXPECT_EQ(maxInFlight, 1);
    auto texts = log.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& line) {
        return line.starts_with("Failed to connect to 127.0.0.1 port 1");
    }));
    EXPECT_TRUE(catalogue.data.empty());
}

// The gate says recent in every row, but the copy behind it is unusable. The component must not
// stay empty: it waits out the 10 second retry, fetches, and replaces the bad cache.
TEST_F(CrosspromotionTest, ARecentCacheThatIsMissingOrDoesNotParseIsFetchedAgain) {
    server.ServeSample();
    struct Row {
        const char* name;
        std::optional<std::string> cache;  // nothing: no file
    };
    // An absent value means no file at all, while the empty string means a file of zero bytes. The
    // last row is valid JSON whose member is "items" and not "Items", so the case of the key
    // counts.
    const Row rows[] = {
        {"no file", std::nullopt},
        {"garbage", "\x89\x01garbage"},
        {"cut short", R"({"Items":[{"icon":"https://x/i.png","name":"Moon)"},
        {"empty", ""},
        {"not a catalogue", R"({"items":[]})"},
    };
    int hits = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Restart();
        // The row before ended with a good cache from its own fetch. It has to go, or the row
        // without a file would find that one.
        fs::remove(DataPath() / "crosspromo.json");
        if (row.cache) std::ofstream(DataPath() / "crosspromo.json") << *row.cache;
        StoreGate(platform::FormatLocalIso8601(promo_test::TestNow()));
        auto& catalogue = MakeCatalogue();
        StepSeconds(0.5);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "Will try to download again"));
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "JSON IS NULL, TRYING AGAIN in 10s..."));
        // The first half second must pass without a request, because the fetch comes only with the
        // retry. The next step brings the time to 14 seconds, beyond the 10 second wait, and then
        // exactly one hit is added.
        EXPECT_EQ(server.CatalogueHits(), hits);
        StepSeconds(13.5);
        EXPECT_EQ(server.CatalogueHits(), ++hits);
        EXPECT_EQ(catalogue.names.size(), 3u);
        EXPECT_NE(CacheText().find("Moon Hop"), std::string::npos);
    }
}

// The size limit holds for the download and must not be applied to the cache the component wrote
// itself. Otherwise a catalogue accepted once would be rejected at the next start and fetched
// again each time.
TEST_F(CrosspromotionTest, ACatalogueJustUnderTheFetchCapIsReadBackFromItsIndentedCache) {
    // 100 entries whose compact form is just under the cap; indented, with icon paths, it is larger.
    std::string items;
    for (int i = 0; i < 100; ++i) {
        if (i) items += ",";
        items += R"({"name":"App )" + std::to_string(i) + R"(","link":"https://apps.example/)" +
                 std::string(10420, 'a' + i % 26) + std::to_string(i) + "\"}";
    }
    std::string document = "{\"Items\":[" + items + "]}";
    // Blanks go in before the closing "]}", where JSON allows them, and bring the document to
    // exactly 16 bytes under the cap. The entries have to stay below that size, because the count
    // is unsigned and would wrap around. They come to 1,047,091 bytes here, so 1,469 blanks are
    // added.
    document.insert(document.size() - 2,
                    std::string(Crosspromotion::kCatalogueMaxBytes - 16 - document.size(), ' '));
    ASSERT_LE(document.size(), Crosspromotion::kCatalogueMaxBytes);
    server.SetCatalogue(document);
    auto& first = MakeCatalogue();
    StepSeconds(3.5);
    EXPECT_EQ(first.names.size(), 100u);
    // The rest of the test means something only if this holds. Indentation adds at least 46 bytes
    // to each entry, 4,600 over all 100, which is more than the blanks that are lost when the
    // document is written anew.
    ASSERT_GT(CacheText().size(), Crosspromotion::kCatalogueMaxBytes);

    Restart();
    auto& second = MakeCatalogue();
    StepSeconds(3.5);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Crosspromo data is recent"));
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "Will try to download again"));
    EXPECT_EQ(server.CatalogueHits(), 1);
    ASSERT_EQ(second.names.size(), 100u);
    EXPECT_EQ(second.names[99], "App 99");
}

TEST_F(CrosspromotionTest, OnlyTheFirst100EntriesAreTakenWithOneLine) {
    std::string items;
    for (int i = 0; i < 150; ++i) {
        std::string file = "app" + std::to_string(i) + ".png";
        // Every entry gets a picture of its own, including the 50 beyond the limit, so a missing
        // request for those cannot be due to a missing icon.
        server.SetIcon(file, promo_test::IconPng(4, 10, 20, static_cast<std::uint8_t>(i)));
        if (i) items += ",";
        items += R"({"icon":")" + server.IconUrl(file) + R"(","link":"https://apps.example/app)" +
                 std::to_string(i) + R"(","name":"App )" + std::to_string(i) + "\"}";
    }
    server.SetCatalogue("{\"Items\":[" + items + "]}");
    auto& catalogue = MakeCatalogue();
    StepSeconds(3.5);
    EXPECT_EQ(
        log.Count(LogLevel::Warning, "Crosspromo catalogue has 150 entries; only the first 100 are used"), 1);
    ASSERT_EQ(catalogue.names.size(), 100u);
    EXPECT_EQ(catalogue.names.back(), "App 99");
    EXPECT_EQ(server.IconHits("app99.png"), 1);
    // Index 100 is the first entry past the limit. It is cut off before icons are fetched, not
    // merely left out of the lists.
    EXPECT_EQ(server.IconHits("app100.png"), 0);
    EXPECT_EQ(std::count_if(catalogue.sprites.begin(), catalogue.sprites.end(),
                            [](auto& s) { return s.has_value(); }),
              100);
}

// Repair takes two starts. The first finds the file unusable, removes it and leaves the slot
// empty; the next finds no file and downloads it.
TEST_F(CrosspromotionTest, ADamagedIconIsRemovedAndDownloadedAgainAtTheNextStart) {
    server.ServeSample();
    MakeCatalogue();
    StepSeconds(3.5);
    fs::path moon = DataPath() / "images/Moon Hop.png";
    fs::path drum = DataPath() / "images/Drum Kit.png";
    ASSERT_TRUE(fs::is_regular_file(moon));
    // A PNG cut short and an emptied file, as a crash or a full disk leaves them.
    fs::resize_file(moon, 40);
    // The 40 bytes left of the other icon still hold the PNG signature (8 bytes) and the whole
    // IHDR chunk (25 bytes), so its size can be read but its pixels cannot. This one has no header
    // at all, which covers both kinds of damage.
    fs::resize_file(drum, 0);

    Restart();
    auto& damaged = MakeCatalogue();
    StepSeconds(3.5);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Crosspromo data is recent"));
    EXPECT_TRUE(log.Contains(
        LogLevel::Warning,
        "Icon file " + moon.string() + " cannot be decoded; removed so that it is downloaded again"));
    ASSERT_EQ(damaged.sprites.size(), 3u);
    // An unusable icon leaves its slot empty and does not shift the others, so sprites and names
    // keep the same index.
    EXPECT_FALSE(damaged.sprites[0]);
    EXPECT_FALSE(damaged.sprites[1]);
    EXPECT_TRUE(damaged.sprites[2]);
    EXPECT_FALSE(fs::exists(moon));
    EXPECT_FALSE(fs::exists(drum));
    // Still the download of the first start: removing the file does not trigger a new request
    // within the same start.
    EXPECT_EQ(server.IconHits("moon.png"), 1);

    Restart();
    auto& healed = MakeCatalogue();
    StepSeconds(3.5);
    EXPECT_EQ(server.IconHits("moon.png"), 2);
    EXPECT_EQ(server.IconHits("drum.png"), 2);
    for (auto& sprite : healed.sprites) {
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->width, 16);
    }
}

TEST_F(CrosspromotionTest, AnIconThatIsALinkIsNeverReadThroughAndIsDownloadedAgain) {
    server.ServeSample();
    MakeCatalogue();
    StepSeconds(3.5);
    fs::path moon = DataPath() / "images/Moon Hop.png";
    ASSERT_TRUE(fs::is_regular_file(moon));
    // A picture outside the data folder, linked in at the icon's place.
    fs::path outside = DataPath().parent_path() / ("outside-" + DataPath().filename().string() + ".png");
    // The target is a real picture that would decode, so an empty slot later on can only come from
    // the refusal to follow the link.
    fs::copy_file(moon, outside, fs::copy_options::overwrite_existing);
    fs::remove(moon);
    fs::create_symlink(outside, moon);

    Restart();
    auto& linked = MakeCatalogue();
    StepSeconds(3.5);
    EXPECT_TRUE(log.Contains(
        LogLevel::Warning,
        "Icon file " + moon.string() + " is not a plain file; removed so that it is downloaded again"));
    ASSERT_EQ(linked.sprites.size(), 3u);
    EXPECT_FALSE(linked.sprites[0]) << "nothing is read through the link";
    // The status of the link itself is asked for, because a plain exists() would follow the link
    // and answer for its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(moon))) << "the link is gone";
    EXPECT_TRUE(fs::is_regular_file(outside)) << "what it pointed at is untouched";
    EXPECT_EQ(server.IconHits("moon.png"), 1);

    Restart();
    auto& healed = MakeCatalogue();
    StepSeconds(3.5);
    EXPECT_EQ(server.IconHits("moon.png"), 2);
    // Here too the link is not followed. A plain is_regular_file() would also accept a link to a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(moon)));
    ASSERT_TRUE(healed.sprites[0]);
    fs::remove(outside);
}

TEST_F(CrosspromotionTest, FailedIconDownloadIsLoggedWithItsAddressAndStoresNothing) {
    server.ServeSample();
    // Without this entry the server answers 404 for the icon, while the catalogue goes on naming
    // it.
    server.icons.erase("drum.png");
    auto& catalogue = MakeCatalogue();
    StepSeconds(3.5);
    // The error text and "URL: " follow each other without a space, and the expected line has to
    // keep that form.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "HTTP/1.1 404 Not FoundURL: " + server.IconUrl("drum.png")));
    EXPECT_FALSE(fs::exists(DataPath() / "images/Drum Kit.png"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "File does not exist"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "IMG IS NULL"));
    ASSERT_EQ(catalogue.sprites.size(), 3u);
    EXPECT_FALSE(catalogue.sprites[1]);
}

TEST_F(CrosspromotionTest, ImageFileOperationsLogTheirFailures) {
    auto& catalogue = MakeCatalogue();
    // ConvertTexture writes into an existing slot, so slot 0 has to be there before the calls
    // below.
    catalogue.sprites.resize(1);
    std::string folder = (dataDir.Path() / "icons").string();
    fs::create_directories(folder);

    // A missing folder and a missing file are logged differently: here the parent "none" does not
    // exist, while "x.png" below is looked for in a folder that does.
    EXPECT_FALSE(catalogue.loadImage(folder + "/none/x.png"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Directory does not exist: " + folder + "/none/x.png"));
    EXPECT_FALSE(catalogue.loadImage(""));
    EXPECT_FALSE(catalogue.loadImage(folder + "/x.png"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "File does not exist"));

    // A folder where the file should be: it cannot be replaced or read.
    fs::create_directories(folder + "/taken.png");
    catalogue.saveImage(folder + "/taken.png", {1, 2, 3});
    std::string shown = folder + "/taken.png";
    // These two messages show the path with every slash turned into a backslash, unlike the line
    // for a missing folder, so the expected text is converted the same way.
    std::replace(shown.begin(), shown.end(), '/', '\\');
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Failed To Save Data to: " + shown));
    EXPECT_FALSE(catalogue.loadImage(folder + "/taken.png"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Failed To Load Data from: " + shown));

    // A stored file that is no picture still fills its slot with the 2 x 2 texture.
    catalogue.saveImage(folder + "/deep/new/junk.png", {1, 2, 3});
    catalogue.ConvertTexture(0, folder + "/deep/new/junk.png");
    ASSERT_TRUE(catalogue.sprites[0]);
    EXPECT_EQ(catalogue.sprites[0]->width, 2);

    auto png = promo_test::IconPng(8, 1, 2, 3);
    catalogue.ConvertTexture(0, folder + "/missing.png");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "IMG IS NULL"));
    // Width and height differ so that swapped values would be noticed. The sprite has to cover the
    // whole texture and have its pivot in the middle.
    platform::Texture wide{"k", 512, 256};
    auto sprite = Crosspromotion::SpriteFromTexture2D(wide);
    EXPECT_EQ(std::tie(sprite.x, sprite.y, sprite.width, sprite.height),
              std::make_tuple(0.f, 0.f, 512.f, 256.f));
    EXPECT_EQ(sprite.pivot, (platform::Vec2{0.5f, 0.5f}));
}

TEST(CrosspromotionNames, KeysExtensionsAndSafeIconFileNames) {
    EXPECT_EQ(Crosspromotion::AppKeyOf("com.example.virezor"), "virezor");
    struct LinkRow {
        std::string link, key;
    };
    // Slashes at the end are ignored however many there are, letter case is kept, and a suffix
    // such as "-pro" remains part of the key.
    for (const auto& row : std::vector<LinkRow>{{"https://x/virezor/", "virezor"},
                                                {"https://x/virezor//", "virezor"},
                                                {"https://x/virezor-pro", "virezor-pro"},
                                                {"https://x/VirEzor", "VirEzor"},
                                                {"", ""}}) {
        EXPECT_EQ(Crosspromotion::LinkKeyOf(row.link), row.key) << row.link;
    }
    // The app's own name wherever that is a plain file name; only what is unsafe is replaced.
    struct NameRow {
        std::string name, icon, file;
    };
    // The extension comes from the last part of the icon address, so the dot in "a.b/icon" does
    // not count and a lone final dot gives none. Slashes, backslashes and control characters each
    // become "_". A result that would be empty, "." or ".." gets one more "_". Long names are cut
    // to 200 characters with the extension kept, so 300 letters leave 196 plus ".png".
    const std::vector<NameRow> rows = {
        {"Moon Hop", "https://x/a/icon.png", "Moon Hop.png"},
        {"Moon", "https://x/a.b/icon", "Moon"},
        {"Moon", "https://x/icon.", "Moon"},
        {"a/b\\c", "https://x/i.jpg", "a_b_c.jpg"},
        {"../../evil", "https://x/i.png", ".._.._evil.png"},
        {"", "https://x/i.png", ".png"},
        {"..", "https://x/i.png", "...png"},
        {std::string(150, 'n'), "https://x/i.png", std::string(150, 'n') + ".png"},
        {std::string("nul\0x", 5), "https://x/i.png", "nul_x.png"},
        {"ctl\x01\x1f\x7f", "https://x/i.png", "ctl___.png"},
        {"", "https://x/noext", "_"},
        {".", "https://x/noext", "__"},
        {"..", "https://x/noext", "___"},
        {std::string(300, 'n'), "https://x/i.png", std::string(196, 'n') + ".png"},
    };
    for (const auto& row : rows) {
        std::string file = Crosspromotion::IconFileNameOf(row.name, row.icon);
        EXPECT_EQ(file, row.file);
        // Holds only if the result has no folder part, so joining it to the images folder cannot
        // lead out of it.
        EXPECT_EQ(fs::path(file).filename().string(), file);
    }
}

TEST(CrosspromotionNames, DifferentAppsWhoseNamesGiveOneFileGetDistinctFilesWhateverTheOrder) {
    auto entry = [](std::optional<std::string> name, const std::string& icon) {
        return AppData{"https://x/" + icon, {}, "https://apps.example/" + icon, std::move(name)};
    };
    // The list mixes names that collide in different ways. "a/b" would become "a_b.png", but that
    // is the unchanged name of another app, which has the first claim to it, so "a/b" must get a
    // different file.
    std::vector<AppData> entries = {
        entry(std::nullopt, "a.png"),
        entry(std::nullopt, "b.png"),  // no name, or one that is no string
        entry("", "c.png"),            // an empty name: its own ".png"
        entry("a/b", "d.png"),
        entry("a_b", "e.png"),  // "a_b.png" is only e's own name
        entry("Moon", "f.png"),
        entry("Moon", "f.png"),  // one app listed twice: one file
        entry("Dup", "g.png"),
        entry("Dup", "h.png"),  // two apps of one name
        AppData{std::nullopt, "/kept/as/read", "https://apps.example/none", "No icon"},
    };
    auto files = Crosspromotion::IconFileNamesOf(entries);
    ASSERT_EQ(files.size(), entries.size());
    EXPECT_EQ(files[2], ".png");
    EXPECT_EQ(files[4], "a_b.png");
    EXPECT_EQ(files[5], "Moon.png");
    EXPECT_EQ(files[6], "Moon.png");
    // An entry without an icon address has nothing to download and so gets no file name.
    EXPECT_FALSE(files[9]);
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < 9; ++i) {
        ASSERT_TRUE(files[i]) << i;
        EXPECT_EQ(fs::path(*files[i]).filename().string(), *files[i]);
        EXPECT_TRUE(files[i]->ends_with(".png")) << *files[i];
        // Index 6 repeats the app at index 5 and shares its file on purpose, so it is left out of
        // the check for distinct names.
        if (i != 6) {
            EXPECT_TRUE(distinct.insert(*files[i]).second) << "shared: " << *files[i];
        }
    }
    // Reordered, every app keeps its file.
    std::vector<AppData> reversed(entries.rbegin(), entries.rend());
    // The names must depend on the entries and not on their positions, or a reordered catalogue
    // would show one app with the stored icon of another. Entry i now sits at size - 1 - i, so
    // entry 0 is found at index 9.
    auto reversedFiles = Crosspromotion::IconFileNamesOf(reversed);
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(reversedFiles[entries.size() - 1 - i], files[i]) << i;
}

}  // namespace
