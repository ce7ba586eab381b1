// Catalogues and icons from a hostile server: no crash, nothing written outside "images/", no link launched
// unless it is http or https, and a log line for each refusal.
#include <filesystem>
#include <fstream>

#include "platform/services/DataFolder.h"
#include "promo/PromoTestSupport.h"

using platform::LogLevel;
namespace fs = std::filesystem;

namespace {

// Feeds the component bad catalogues and icons from the loopback server and judges it by three
// things: the files found under the test's folder, the addresses handed to a recording launcher,
// and the log. The launcher stands in for the real one, so no test opens a browser.
class HostileCatalogueTest : public testing_support::EngineFixture {
  protected:
    HostileCatalogueTest() {
        testing_support::InstallLoopbackHttp(*engine);
        // The launcher is installed on this engine only. A test that resets the engine loses it
        // and has to install it again before it opens links.
        openedNotes = promo_test::InstallRecordingLauncher(*engine, dataDir);
    }
    Crosspromotion& MakeCatalogue(const std::string& address) {
        return Make("Crosspromotion").AddComponent<Crosspromotion>([&](Crosspromotion& c) {
            c.catalogueAddress = address;
            c.localClock = promo_test::TestNow;
        });
    }
    // Matches part of a line at exactly the given level, for messages whose remaining text is long
    // or not fixed. The same text at another level does not count.
    bool LogHas(LogLevel level, const std::string& part) const {
        for (auto& line : log.Lines())
            if (line.level == level && line.text.find(part) != std::string::npos) return true;
        return false;
    }

    std::string openedNotes;
    promo_test::CatalogueServer server;
};

// Going through the JSON library escapes quotes and control characters, so a name with a zero byte
// arrives as valid JSON and tests the handling of names, not the parser.
std::string Entry(const std::string& name, const std::string& icon, const std::string& link) {
    return nlohmann::json{{"name", name}, {"icon", icon}, {"link", link}}.dump();
}

TEST_F(HostileCatalogueTest, HostileEntriesStayInsideTheImagesFolderAndOpenOnlyWebLinks) {
    auto good = promo_test::IconPng(8, 10, 20, 30);
    auto cut = good;
    // Keeps the PNG signature and header, 33 bytes together, and cuts off the pixel data, so the
    // picture fails only when it is decoded.
    cut.resize(40);
    server.SetIcon("good.png", good);
    server.SetIcon("cut.png", cut);
    // A tiny file that announces 50000 x 50000, or 2.5 billion pixels. It has to be refused by its
    // stated size, before memory for the pixels is requested.
    server.SetIcon("huge.png", promo_test::PngHeaderOnly(50000, 50000));
    // The first four entries pair a good picture with a difficult name, so each should store a
    // file. The other five have icons that must not be stored: cut short, too large in pixels, a
    // redirect loop, an endless body and an oversized one.
    std::string items = Entry("../../escaped", server.IconUrl("good.png"), "file:///etc/passwd") + "," +
                        Entry("/abs/olute", server.IconUrl("good.png"), "javascript:alert(1)") + "," +
                        Entry(std::string("nul\0name", 8), server.IconUrl("good.png"), "-dangerous") + "," +
                        Entry("ctl\x01\x1b[2J", server.IconUrl("good.png"), "https://apps.example/ok") + "," +
                        Entry("..", server.IconUrl("cut.png"), "http://apps.example/cut") + "," +
                        Entry("huge", server.IconUrl("huge.png"), "https://apps.example/huge") + "," +
                        Entry("loop", server.server.Url("/bad/loop"), "https://apps.example/loop") + "," +
                        Entry("endless", server.server.Url("/bad/endless"), "https://apps.example/e") + "," +
                        Entry("big", server.server.Url("/bad/big"), "https://apps.example/big");
    server.SetCatalogue("{\"Items\":[" + items + "]}");
    auto& catalogue = MakeCatalogue(server.CatalogueUrl());
    StepSeconds(3.5);
    ASSERT_EQ(catalogue.data.size(), 9u);

    // Only the entries with a real icon stored one; every file lies directly in images/.
    fs::path data = engine->GetServices().Get<platform::DataFolder>()->Path();
    std::vector<std::string> stored;
    // The walk covers the whole test folder and not just images/. "../../escaped" taken literally
    // from data/images would land at the top of this folder, where the check below would report
    // it.
    for (auto& item : fs::recursive_directory_iterator(dataDir.Path())) {
        if (!item.is_regular_file()) continue;
        fs::path relative = fs::relative(item.path(), dataDir.Path());
        if (relative.parent_path() == "data/images") {
            stored.push_back(relative.filename().string());
        } else {
            EXPECT_TRUE(relative == "data/crosspromo.json" || relative == "preferences.json" ||
                        relative == "launcher.sh")
                << "unexpected file " << relative;
        }
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{".._.._escaped.png", "_abs_olute.png", "ctl__[2J.png",
                                                "nul_name.png"}));
    EXPECT_TRUE(LogHas(LogLevel::Warning,
                       "Icon not stored, its picture was refused. URL: " + server.IconUrl("huge.png")));
    EXPECT_TRUE(LogHas(LogLevel::Warning, "URL: " + server.IconUrl("cut.png")));
    EXPECT_TRUE(LogHas(LogLevel::Error, "Maximum (5) redirects followed"));
    // Icons have a limit of their own, 524288 bytes, which is half of what a catalogue may have.
    EXPECT_TRUE(
        LogHas(LogLevel::Error, "Response larger than 524288 bytesURL: " + server.server.Url("/bad/big")));
    EXPECT_TRUE(LogHas(LogLevel::Error,
                       "Response larger than 524288 bytesURL: " + server.server.Url("/bad/endless")));

    // Runs one step past both ends of the nine entries. Of the valid indexes 0 to 8, the first
    // three have refused links, which leaves the six opened addresses expected below.
    for (int i = -1; i <= 9; ++i) catalogue.OpenURL(i);
    EXPECT_TRUE(LogHas(LogLevel::Warning, "No promoted app at index -1"));
    EXPECT_TRUE(LogHas(LogLevel::Warning, "No promoted app at index 9"));
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "-dangerous"})
        EXPECT_TRUE(LogHas(LogLevel::Warning, std::string("Refusing to open the address \"") + refused))
            << refused;
    auto opened = promo_test::OpenedAddresses(openedNotes, 6);
    for (auto& address : opened) EXPECT_TRUE(address.starts_with("http")) << address;
    EXPECT_EQ(opened.size(), 6u);
}

TEST_F(HostileCatalogueTest, IconPathsOfTheDocumentAreOpenedOnlyInsideTheImagesFolder) {
    // Real pictures on both sides of the line: only the one inside images/ may be read.
    fs::path images = engine->GetServices().Get<platform::DataFolder>()->Path() / "images";
    fs::create_directories(images / "sub");
    auto png = promo_test::IconPng(8, 10, 20, 30);
    // All three files exist and decode, so an empty slot later means that the path was refused and
    // not that the picture was missing or broken.
    for (const fs::path& file :
         {images / "Kept.png", images / "sub/Nested.png", dataDir.Path() / "outside.png"})
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    // Only the first path is accepted. The fifth leads to the same file but goes through "..", the
    // sixth lies in a subfolder and the last is relative; each is refused although a real picture
    // is there.
    const std::vector<std::string> paths = {
        (images / "Kept.png").string(),
        dataDir.File("outside.png"),
        "/proc/self/environ",
        (images / "../../outside.png").string(),
        (images / "sub/../Kept.png").string(),
        (images / "sub/Nested.png").string(),
        "images/Kept.png",
    };
    nlohmann::json items = nlohmann::json::array();
    // The entries carry no "icon", so nothing is downloaded and the given path is the only
    // possible source of a picture.
    for (std::size_t i = 0; i < paths.size(); ++i)
        items.push_back({{"name", "app" + std::to_string(i)},
                         {"iconLocal", paths[i]},
                         {"link", "https://apps.example/app" + std::to_string(i)}});
    server.SetCatalogue(nlohmann::json{{"Items", items}}.dump());
    auto& catalogue = MakeCatalogue(server.CatalogueUrl());
    StepSeconds(3.5);
    ASSERT_EQ(catalogue.sprites.size(), paths.size());
    EXPECT_TRUE(catalogue.sprites[0]);
    EXPECT_EQ(catalogue.data[0].iconLocal, paths[0]);
    std::ifstream cacheFile(engine->GetServices().Get<platform::DataFolder>()->Path() / "crosspromo.json");
    std::string cache(std::istreambuf_iterator<char>(cacheFile), {});
    for (std::size_t i = 1; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_FALSE(catalogue.sprites[i]);
        EXPECT_FALSE(catalogue.data[i].iconLocal);
        EXPECT_TRUE(LogHas(LogLevel::Warning, "Crosspromo icon path \"" + paths[i] +
                                                  "\" is not a file in the images folder; left out"));
        // Both quotes are part of the search. Without them "images/Kept.png" would be found as the
        // end of the accepted absolute path, which rightly is in the cache.
        EXPECT_EQ(cache.find('"' + paths[i] + '"'), std::string::npos);
    }
}

// The level tells the two kinds of failure apart: a document that arrives but cannot be used is
// logged as an error, while a transfer that fails is logged as information because it will be
// tried again.
TEST_F(HostileCatalogueTest, HostileCatalogueDocumentsEndInALogLine) {
    struct Row {
        const char* name;
        std::string body;  // served as the catalogue; empty: use `address`
        std::string address;
        LogLevel level;
        std::string logPart;
    };
    // 200,000 bytes in all, well under the 1048576 allowed for a catalogue, so it is the nesting
    // limit and not the size limit that stops it.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Row rows[] = {
        {"10^5-deep document", deep, "", LogLevel::Error, "nests deeper than 64"},
        {"not JSON", "<html>hello</html>", "", LogLevel::Error, "Crosspromo catalogue cannot be read"},
        {"Items is no array", R"({"Items":{"name":"x"}})", "", LogLevel::Error, "\"Items\" array"},
        {"20 MiB body", "", server.server.Url("/bad/big"), LogLevel::Info,
         "Response larger than 1048576 bytes"},
        {"endless chunked body", "", server.server.Url("/bad/endless"), LogLevel::Info,
         "Response larger than 1048576 bytes"},
        {"redirect loop", "", server.server.Url("/bad/loop"), LogLevel::Info,
         "Maximum (5) redirects followed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a new start and an empty log, since several rows expect the same text and
        // would otherwise pass on a line from the row before.
        ResetEngine();
        testing_support::InstallLoopbackHttp(*engine);
        log.Clear();
        server.SetCatalogue(row.body);
        auto& catalogue = MakeCatalogue(row.address.empty() ? server.CatalogueUrl() : row.address);
        // Steps only until the expected line appears, as the rows take different times to fail. If
        // it never does, the whole log is printed.
        EXPECT_TRUE(StepUntil([&] { return LogHas(row.level, row.logPart); }, 5000))
            << testing::PrintToString(log.Texts());
        EXPECT_TRUE(catalogue.data.empty());
    }
}

}  // namespace
