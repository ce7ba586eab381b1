/*
 * Turns the run's AppConfig into promotion objects at scene build. BuildPromo makes sure an HTTP
 * client and an image store are registered, creates the catalogue and the visit ping with
 * addresses joined from the configured bases, then lays out a row in the ribbon and one in the
 * settings panel. Both rows and one button template go to CrossPromoPopulate, which is created
 * last because it takes what the earlier steps return. An EmptyRowNote beside each row polls it
 * every frame. Ribbon and settings panel are found by name, so they must exist first, and a
 * missing one leaves its reference empty.
 */
#include "app/scene/Promo.h"

#include <functional>

#include "app/ConfigFile.h"
#include "app/scene/Ads.h"
#include "app/scene/SceneContext.h"
#include "ping/Track.h"
#include "platform/core/Template.h"
#include "platform/net/Http.h"
#include "platform/render/ImageStore.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiHorizontalLayout.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiText.h"
#include "promo/CrossPromoPopulate.h"
#include "promo/Crosspromotion.h"

using platform::Engine;
using platform::Ref;
using platform::SceneObject;
using platform::UiRect;

namespace {

// Units at scale 1. The rows and the settings strip take this height unscaled, so a template scale
// above 1 would make buttons taller than the row that holds them.
constexpr float kButtonWidth = 190;
constexpr float kButtonHeight = 250;
constexpr float kIconSide = 160;

std::string ArtPath(const std::string& file) {
    return std::string(CATSTAGE_SOURCE_ASSET_DIR) + "/art/" + file;
}

// The app button: a plate with a click, the icon on its first child's first child, the name below.
platform::Template AppButtonTemplate(float scale, std::function<void(SceneObject&)> addClickSound) {
    // Scale and click sound are captured by copy, so the template does not depend on the
    // SceneContext handed to BuildPromo.
    return platform::Template("appbutton", [scale, addClickSound](SceneObject& root) {
        Engine& engine = root.GetEngine();
        root.AddComponent<UiRect>([scale](UiRect& rect) {
            rect.sizeDelta = {kButtonWidth * scale, kButtonHeight * scale};
        });
        root.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
            plate.color = {1, 1, 1, 0.12f};
            plate.cornerRadius = 28;
        });
        root.AddComponent<platform::UiButton>();
        // This comes after the UiButton because the click is added to an existing button. An empty
        // function is skipped, as calling one would throw.
        if (addClickSound) addClickSound(root);

        // Creation order fixes the icon's place in the tree: if Name were created before Frame,
        // the first child would be the text.
        auto& frame = engine.CreateObject("Frame", &root);
        frame.AddComponent<UiRect>([scale](UiRect& rect) {
            // Anchored to the top centre, with y growing downwards: at scale 1 the icon covers 12
            // to 172 of the plate's 250 units.
            rect.SetAnchors({0.5f, 0}, {0.5f, 0});
            rect.pivot = {0.5f, 0};
            rect.sizeDelta = {kIconSide * scale, kIconSide * scale};
            rect.anchoredPosition = {0, 12 * scale};
        });
        auto& icon = engine.CreateObject("Icon", &frame);
        icon.AddComponent<UiRect>([](UiRect& rect) { rect.Stretch(); });
        icon.AddComponent<platform::UiImage>([](platform::UiImage& image) {
            image.sprite = ArtPath("promo_icon_waiting.svg");
            image.preserveAspect = true;
        });

        auto& name = engine.CreateObject("Name", &root);
        name.AddComponent<UiRect>([scale](UiRect& rect) {
            // Spans the plate's width along its bottom edge. At scale 1 it covers 180 to 244,
            // which leaves 8 units between icon and name.
            rect.SetAnchors({0, 1}, {1, 1});
            rect.pivot = {0.5f, 1};
            rect.sizeDelta = {0, 64 * scale};
            rect.anchoredPosition = {0, -6 * scale};
        });
        name.AddComponent<platform::UiText>([scale](platform::UiText& text) {
            text.fontSize = 27 * scale;
            text.bold = true;
            text.wrap = true;
            text.color = {1, 0.95f, 0.85f, 1};
        });
    });
}

// A horizontal scroll view over `host`, below a band of `topInset` units, with a row that grows with its
// buttons; returns the row.
SceneObject& BuildRow(Engine& engine, SceneObject& host, const std::string& viewName,
                      const std::string& rowName, float topInset, SceneObject*& view) {
    // The stretched view loses topInset in height and moves down by half of it, so the whole cut
    // falls at the top. In the settings strip, 338 high with an inset of 64, the view is 274 high
    // and covers 64 to 338.
    auto& scrollObject = engine.CreateObject(viewName, &host);
    scrollObject.AddComponent<UiRect>([topInset](UiRect& rect) {
        rect.Stretch();
        rect.sizeDelta = {0, -topInset};
        rect.anchoredPosition = {0, topInset / 2};
    });
    auto& scroll = scrollObject.AddComponent<platform::UiScrollView>();
    auto& row = engine.CreateObject(rowName, &scrollObject);
    row.AddComponent<UiRect>([](UiRect& rect) {
        // The left anchor and pivot keep the row's start in place while it widens to the right
        // from zero. Three buttons need 3 * 190 + 2 * 24 + 2 * 12 = 642 units.
        rect.SetAnchors({0, 0.5f}, {0, 0.5f});
        rect.pivot = {0, 0.5f};
        rect.sizeDelta = {0, kButtonHeight};
    });
    row.AddComponent<platform::UiHorizontalLayout>([](platform::UiHorizontalLayout& layout) {
        layout.spacing = 24;
        layout.paddingLeft = 12;
        layout.paddingRight = 12;
        layout.fitWidth = true;
    });
    scroll.content = Ref<SceneObject>(row);
    view = &scrollObject;
    return row;
}

// Says what an empty row of app buttons means: the first catalogue load is still under way, or there is
// nothing to show (no catalogue, an empty one, a server that cannot be reached).
class EmptyRowNote : public platform::Component {
  public:
    Ref<SceneObject> row;
    Ref<platform::UiText> text;

  protected:
    void OnFrame() override {
        auto* label = text.Get();
        auto* container = row.Get();
        if (!label || !container) return;
        bool empty = true;
        // Children that are inactive or waiting to be destroyed do not count, so a row holding
        // just those is treated as empty.
        for (auto* child : container->GetTransform().Children())
            if (!child->IsMarkedForDestroy() && child->IsActiveSelf()) empty = false;
        auto* populate = CrossPromoPopulate::instance.Get();
        auto* catalogue = Crosspromotion::instance.Get();
        // The search counts as under way until the first fill or a failed download. After a fill,
        // a row that is still empty gets the other text.
        bool looking = populate && populate->FillCount() == 0 && !(catalogue && catalogue->DownloadFailed());
        // A filled row blanks the text instead of hiding the note, so this check keeps running and
        // the note can return if the row empties.
        label->text = !empty ? "" : looking ? kLookingForGamesText : kNoGamesText;
    }
};

void AddEmptyRowNote(Engine& engine, SceneObject& host, SceneObject& row, float topInset) {
    auto& note = engine.CreateObject("Empty Note", &host);
    note.AddComponent<UiRect>([topInset](UiRect& rect) {
        rect.Stretch(24);
        // Subtracts from the size Stretch has just set, so the margin stays and the note covers
        // the same area as the scroll view beside it.
        rect.sizeDelta.y -= topInset;
        rect.anchoredPosition = {0, topInset / 2};
    });
    auto& text = note.AddComponent<platform::UiText>([](platform::UiText& label) {
        label.fontSize = 40;
        label.color = {0.85f, 0.8f, 1, 0.9f};
    });
    note.AddComponent<EmptyRowNote>([&](EmptyRowNote& watcher) {
        watcher.row = Ref<SceneObject>(row);
        watcher.text = Ref<platform::UiText>(text);
    });
}

// The strip in the settings panel: a plate under the settings card with a title and the same buttons.
SceneObject* BuildSettingsStrip(Engine& engine) {
    SceneObject* settings = engine.FindByName(kSettingsPanelName);
    if (!settings) return nullptr;
    constexpr float kTitleHeight = 64;
    auto& band = engine.CreateObject("More Games Strip", settings);
    band.AddComponent<UiRect>([](UiRect& rect) {
        // Hangs from the panel's bottom edge. The strip is 250 + 64 + 24 = 338 high and ends 12
        // units above that edge, so in the 1920-unit panel it covers 1570 to 1908, below the
        // settings card's end at 1520.
        rect.SetAnchors({0.5f, 1}, {0.5f, 1});
        rect.pivot = {0.5f, 1};
        rect.sizeDelta = {960, kButtonHeight + kTitleHeight + 24};
        rect.anchoredPosition = {0, -12};
    });
    band.AddComponent<platform::UiImage>([](platform::UiImage& plate) {
        plate.color = {0.13f, 0.07f, 0.24f, 0.96f};
        plate.cornerRadius = 36;
    });
    auto& title = engine.CreateObject("More Games Title", &band);
    title.AddComponent<UiRect>([](UiRect& rect) {
        rect.SetAnchors({0, 0}, {1, 0});
        rect.pivot = {0.5f, 0};
        rect.sizeDelta = {0, kTitleHeight};
        rect.anchoredPosition = {0, 6};
    });
    title.AddComponent<platform::UiText>([](platform::UiText& text) {
        text.text = "More games";
        text.fontSize = 38;
        text.bold = true;
        text.color = {1, 0.86f, 0.35f, 1};
    });
    // Needed just to receive BuildRow's result; CrossPromoPopulate is given the ribbon's view, not
    // this one.
    SceneObject* view = nullptr;
    auto& row = BuildRow(engine, band, "CrossButton Scroll", kPromoStripName, kTitleHeight, view);
    AddEmptyRowNote(engine, band, row, kTitleHeight);
    return &row;
}

}  // namespace

std::string JoinAddress(const std::string& base, const std::string& path) {
    // Works on a copy. "base//" with "/list" gives "base/list", and an empty base gives the path
    // alone. The path is appended unchecked, so its leading '/' is up to the caller.
    std::string joined = base;
    while (!joined.empty() && joined.back() == '/') joined.pop_back();
    return joined + path;
}

void BuildPromo(Engine& engine, const SceneContext& scene) {
    auto& services = engine.GetServices();
    const AppConfig* config = services.Get<AppConfig>();
    if (!config) return;
    // Services that are already registered are kept, so building the scene again does not replace
    // the client or the image store.
    if (!services.Get<platform::HttpClient>()) platform::HttpClient::Install(engine);
    if (!services.Get<platform::ImageStore>()) services.Set(std::make_shared<platform::ImageStore>());

    engine.CreateObject("Crosspromotion").AddComponent<Crosspromotion>([&](Crosspromotion& catalogue) {
        catalogue.catalogueAddress =
            JoinAddress(config->services.catalogueBase, Crosspromotion::kCataloguePath);
    });
    engine.CreateObject("Track").AddComponent<Track>([&](Track& track) {
        track.visitCounterWidgetAddress = JoinAddress(config->services.visitCounterBase, Track::kWidgetPath);
    });

    // Both stay null when the scene has no ribbon, and the references made from them below are
    // then empty.
    SceneObject* panel = nullptr;
    SceneObject* view = nullptr;
    if (SceneObject* ribbon = engine.FindByName(kRibbonContentName)) {
        panel = &BuildRow(engine, *ribbon, kPromoScrollName, kPromoPanelName, 0, view);
        AddEmptyRowNote(engine, *ribbon, *panel, 0);
    }
    SceneObject* strip = BuildSettingsStrip(engine);

    engine.CreateObject("CrossPromoPopulate")
        .AddComponent<CrossPromoPopulate>([&](CrossPromoPopulate& populate) {
            // One template at scale 1 serves both rows, matching the fixed row height.
            populate.appbutton = AppButtonTemplate(1, scene.addClickSound);
            populate.panelCrossPromo = Ref<SceneObject>(panel);
            populate.panelCrossButton = Ref<SceneObject>(strip);
            populate.buttonScrollRect = Ref<SceneObject>(view);
        });
}
