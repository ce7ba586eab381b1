// The promotion panel: two containers of the same buttons in a new random order, rebuilt while an icon is
// missing, and the scroll view moved to its end.
#include "promo/CrossPromoPopulate.h"

#include <fstream>
#include <set>

#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiText.h"
#include "promo/PromoTestSupport.h"
#include "shell/ZorvikManager.h"

using platform::LogLevel;
using platform::SceneObject;
using Zorvikon::Framework::ZorvikManager;

namespace {

// The button shape the fill relies on: a button root, the icon on its first child's first child, a name text.
platform::Template AppButton() {
    // The label is the only text in the button, so a search for the first UiText below the root
    // finds the name.
    return platform::Template("appbutton", [](SceneObject& root) {
        root.AddComponent<platform::UiButton>();
        auto& frame = root.GetEngine().CreateObject("Frame", &root);
        auto& icon = root.GetEngine().CreateObject("Icon", &frame);
        icon.AddComponent<platform::UiImage>();
        auto& label = root.GetEngine().CreateObject("Label", &root);
        label.AddComponent<platform::UiText>();
    });
}

class CrossPromoPopulateTest : public testing_support::EngineFixture {
  protected:
    // The HTTP service belongs to the engine, so a test that resets the engine has to install it
    // again.
    CrossPromoPopulateTest() { testing_support::InstallLoopbackHttp(*engine, {}, 2); }

    CrossPromoPopulate& MakePanel() {
        auto& first = Make("panelCrossPromo");
        auto& second = Make("panelCrossButton");
        auto& scroll = Make("Scroll");
        scroll.AddComponent<platform::UiScrollView>();
        auto& tagged = Make("Tagged");
        tagged.tag = "cp_panel";
        // A child from before the fill; the first test expects it to be gone from the object
        // tagged cp_panel.
        Make("left over", &tagged);
        return Make("CrossPromoPopulate").AddComponent<CrossPromoPopulate>([&](CrossPromoPopulate& p) {
            p.appbutton = AppButton();
            p.panelCrossPromo = platform::Ref<SceneObject>(first);
            p.panelCrossButton = platform::Ref<SceneObject>(second);
            p.buttonScrollRect = platform::Ref<SceneObject>(scroll);
        });
    }
    Crosspromotion& MakeCatalogue() {
        return Make("Crosspromotion").AddComponent<Crosspromotion>([&](Crosspromotion& c) {
            // The address leads to the fixture's own server, and the clock is replaced so that
            // results do not hang on the real date. Tests decide what the server offers before
            // they call this.
            c.catalogueAddress = server.CatalogueUrl();
            c.localClock = promo_test::TestNow;
        });
    }
    std::vector<std::string> Names(const char* container) {
        std::vector<std::string> names;
        // Reads the buttons in child order, which is the shuffled order, so two results compare
        // equal only if both containers were filled alike.
        for (auto* child : engine->FindByName(container)->GetTransform().Children())
            names.push_back(child->GetComponentInChildren<platform::UiText>()->text);
        return names;
    }
    std::vector<std::string> Icons(const char* container) {
        std::vector<std::string> icons;
        // Follows the fixed path to the icon and would fail on a button of another shape.
        for (auto* child : engine->FindByName(container)->GetTransform().Children())
            icons.push_back(child->FindChild("Frame/Icon")->GetComponent<platform::UiImage>()->sprite);
        return icons;
    }
    float ScrollPosition() {
        return engine->FindByName("Scroll")->GetComponent<platform::UiScrollView>()->HorizontalPosition();
    }

    promo_test::CatalogueServer server;
};

TEST_F(CrossPromoPopulateTest, CatalogueLoadFillsBothContainersAndTapsOpenTheShownApp) {
    server.ServeSample();
    auto notes = promo_test::InstallRecordingLauncher(*engine, dataDir);
    auto& manager = Make("ZorvikManager").AddComponent<ZorvikManager>();
    MakePanel();
    MakeCatalogue();
    // The fill comes 3.1 s of game time after the document is in hand, however long that took.
    ASSERT_TRUE(StepUntil([&] { return log.Contains(LogLevel::Info, "CrossPromo Complete"); }, 3000));
    auto names = Names("panelCrossPromo");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names, Names("panelCrossButton"));
    // The order is random, so the names are compared as a set; the size check above rules out
    // duplicates.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"Moon Hop", "Drum Kit", "Tide Pool"}));
    for (auto& icon : Icons("panelCrossPromo")) EXPECT_TRUE(icon.starts_with("crosspromo:")) << icon;
    EXPECT_EQ(engine->FindByName("Tagged")->GetTransform().ChildCount(), 0);
    // The completion message comes before the scroll view moves, so the position is still 0 here
    // and reaches 1 within the next quarter second.
    EXPECT_EQ(ScrollPosition(), 0);
    StepSeconds(0.25);
    EXPECT_EQ(ScrollPosition(), 1);

    // A value other than zero, so that the tap is seen to reset it.
    manager.timer = 40;
    auto* first = engine->FindByName("panelCrossPromo")->GetTransform().Child(0);
    first->GetComponent<platform::UiButton>()->Click();
    EXPECT_FALSE(manager.interOK);
    EXPECT_EQ(manager.timer, 0);
    // Which app comes first changes from run to run, so the expected address is picked by the name
    // the first button shows.
    std::string link = names[0] == "Moon Hop"   ? "https://apps.example/moonhop"
                       : names[0] == "Drum Kit" ? "https://apps.example/drumkit"
                                                : "https://apps.example/catstage-pro";
    EXPECT_EQ(promo_test::OpenedAddresses(notes, 1), std::vector<std::string>{link});

    // Sets both fields again to show that the banner and inter calls, unlike a tap on the panel,
    // leave the manager alone.
    manager.interOK = true;
    manager.timer = 7;
    Crosspromotion::instance->OpenURLBanner(0);
    Crosspromotion::instance->OpenURLInter(0);
    EXPECT_TRUE(manager.interOK);
    EXPECT_EQ(manager.timer, 7);
}

TEST_F(CrossPromoPopulateTest, MissingIconRebuildsThePanelEvery13_1SecondsUntilItArrives) {
    server.ServeSample();
    server.holdIcons = true;
    MakePanel();
    auto& catalogue = MakeCatalogue();
    std::vector<double> retries;
    double documentAt = -1, completeAt = -1;
    // With the document at time t, fills fall at about t + 3.1, t + 16.2 and t + 29.3. The limit
    // of 40 ends the loop if completion never comes.
    while (Now() < 40 && completeAt < 0) {
        // Comparing the count around a single frame dates each retry to that frame.
        int before = log.Count(LogLevel::Warning, "RETRY CROSSPROMO");
        StepFrames(1);
        if (documentAt < 0 && !catalogue.data.empty()) documentAt = Now();
        if (log.Count(LogLevel::Warning, "RETRY CROSSPROMO") > before) {
            retries.push_back(Now());
            // Still three after a rebuild: old buttons are replaced, not added to.
            EXPECT_EQ(Names("panelCrossPromo").size(), 3u);
            EXPECT_EQ(Names("panelCrossButton").size(), 3u);
        }
        // 20 lies between the second fill and the third, so exactly two fills find icons missing
        // and the third completes.
        if (Now() >= 20) server.holdIcons = false;  // the icons arrive late
        if (log.Contains(LogLevel::Info, "CrossPromo Complete")) completeAt = Now();
    }
    ASSERT_EQ(retries.size(), 2u);
    // Timed from the document's arrival, which a busy machine may delay by some frames of game time.
    EXPECT_NEAR(retries[0] - documentAt, 3.1, 0.05);
    EXPECT_NEAR(retries[1] - retries[0], 13.1, 0.05);
    EXPECT_NEAR(completeAt - retries[1], 13.1, 0.05);
    for (auto& icon : Icons("panelCrossButton")) EXPECT_FALSE(icon.empty());
}

TEST_F(CrossPromoPopulateTest, IconsOfOtherKindsAreStoredAsSentAndShownAsAPlaceholder) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>";
    // The explicit lengths are needed because the data holds zero bytes; a plain conversion from
    // the literal would stop at the first one.
    const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13);
    const std::string webp = std::string("RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x00\x00\x00", 24);
    server.SetIcon("moon.svg", {svg.begin(), svg.end()});
    server.SetIcon("drum.gif", {gif.begin(), gif.end()});
    server.SetIcon("tide.webp", {webp.begin(), webp.end()});
    server.SetCatalogue(R"({"Items":[
        {"icon":")" + server.IconUrl("moon.svg") +
                        R"(","link":"https://apps.example/moonhop","name":"Moon Hop"},
        {"icon":")" + server.IconUrl("drum.gif") +
                        R"(","link":"https://apps.example/drumkit","name":"Drum Kit"},
        {"icon":")" + server.IconUrl("tide.webp") +
                        R"(","link":"https://apps.example/tide","name":"Tide Pool"}]})");
    MakePanel();
    auto& catalogue = MakeCatalogue();
    // The panel completes on its first fill instead of rebuilding every 13.1 s.
    ASSERT_TRUE(StepUntil([&] { return log.Contains(LogLevel::Info, "CrossPromo Complete"); }, 3000));
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "RETRY CROSSPROMO"));
    auto images = dataDir.Path() / "data/images";
    // A stored file is named after the entry, not after the address: moon.svg becomes "Moon
    // Hop.svg". Its bytes must equal what was sent.
    for (const auto& [file, bytes] :
         {std::pair{"Moon Hop.svg", svg}, {"Drum Kit.gif", gif}, {"Tide Pool.webp", webp}}) {
        SCOPED_TRACE(file);
        std::ifstream in(images / file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    }
    for (auto& sprite : catalogue.sprites) {
        ASSERT_TRUE(sprite);
        // The SVG declares a width of 8, so a width of 2 shows that the sprite is the placeholder
        // and not the decoded picture.
        EXPECT_EQ(sprite->width, 2);
    }
    for (auto& icon : Icons("panelCrossPromo")) EXPECT_TRUE(icon.starts_with("crosspromo:")) << icon;

    // Stored, they are not downloaded again at the next start.
    ResetEngine();
    testing_support::InstallLoopbackHttp(*engine, {}, 2);
    MakeCatalogue();
    StepSeconds(3.5);
    EXPECT_EQ(server.IconHits("moon.svg") + server.IconHits("drum.gif") + server.IconHits("tide.webp"), 3);
}

TEST_F(CrossPromoPopulateTest, NoDataOrAFirstEntryWithoutIconLeavesThePanelEmpty) {
    auto& panel = MakePanel();
    // No address is set here; the test writes the entries itself and starts the fill by hand,
    // without the 3.1 s wait.
    auto& catalogue = Make("Catalogue only").AddComponent<Crosspromotion>();
    struct Row {
        const char* name;
        std::vector<AppData> data;
    };
    // In the second row only the first entry lacks an icon. The complete entry after it does not
    // save the fill.
    const Row rows[] = {
        {"no entries", {}},
        {"first entry has no icon",
         {AppData{std::nullopt, {}, "https://a.example/x", "X"},
          AppData{"https://a.example/i.png", {}, "https://a.example/y", "Y"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row logged, so the warning found below belongs to this row.
        log.Clear();
        catalogue.data = row.data;
        // Put back to the start so that the 1 expected below proves this run moved it, even with
        // nothing to show.
        engine->FindByName("Scroll")->GetComponent<platform::UiScrollView>()->SetHorizontalPosition(0);
        panel.StartRoutine(panel.GetItems());
        StepSeconds(0.4);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "DATA NULL"));
        EXPECT_TRUE(Names("panelCrossPromo").empty());
        EXPECT_TRUE(Names("panelCrossButton").empty());
        EXPECT_EQ(ScrollPosition(), 1);
    }
}

TEST_F(CrossPromoPopulateTest, EveryOrderOfThreeAppearsAndBothContainersAgree) {
    auto& panel = MakePanel();
    auto& catalogue = Make("Catalogue only").AddComponent<Crosspromotion>();
    for (const char* name : {"A", "B", "C"}) {
        // Entries and sprites are matched by position, so each entry gets its sprite in the same
        // pass and no icon counts as missing.
        catalogue.data.push_back(
            AppData{"https://a.example/i.png", {}, "https://a.example/" + std::string(name), name});
        catalogue.sprites.push_back(platform::Sprite{"key"});
    }
    std::set<std::vector<std::string>> orders;
    // Three names have 3 x 2 x 1 = 6 orders. If all are equally likely, the chance that 60 fills
    // miss one is at most 6 x (5/6)^60, about 0.0001.
    for (int fill = 0; fill < 60; ++fill) {
        panel.StartRoutine(panel.GetItems());
        StepSeconds(0.125);
        auto names = Names("panelCrossPromo");
        ASSERT_EQ(names, Names("panelCrossButton"));
        orders.insert(names);
    }
    EXPECT_EQ(orders.size(), 6u);

    // Both lists shrink together to stay matched. A single entry is the smallest shuffle, and the
    // expected lone "A" also shows that the earlier three buttons were cleared.
    catalogue.data.resize(1);
    catalogue.sprites.resize(1);
    panel.StartRoutine(panel.GetItems());
    StepSeconds(0.125);
    EXPECT_EQ(Names("panelCrossPromo"), (std::vector<std::string>{"A"}));
}

}  // namespace
