// The consent keeper: which requests need consent, the form as a modal of ours, the kept answer across runs,
// and the injected failures.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/ads/ConsentKeeper.h"
#include "platform/core/Log.h"
#include "platform/ui/UiButton.h"
#include "support/EngineFixture.h"

using namespace platform;

namespace {

// The helpers here turn the keeper's callbacks into straight-line steps: a test starts a request,
// the engine is stepped until the answer comes, and the result is checked on the next line.
class ConsentTest : public testing_support::EngineFixture {
  protected:
    // Works on its own copy of the settings, so the file path set here does not show up in the
    // caller's object.
    ConsentKeeper& Install(ConsentSettings settings = {}) {
        settings.file = dataDir / "consent.json";
        return ConsentKeeper::Install(*engine, settings);
    }
    // The debug region counts in these tests because the device list holds "SIMULATOR". The first
    // test swaps that list and the same region no longer has an effect.
    static ConsentQuery EeaQuery() {
        ConsentQuery query;
        query.debugRegion = ConsentRegion::Eea;
        query.testDevices = {"SIMULATOR", "0123456789ABCDEF0123456789ABCDEF..."};
        return query;
    }
    // Refreshes and waits for the answer.
    std::optional<ConsentFault> Refresh(ConsentKeeper& keeper, ConsentQuery query) {
        // An empty optional means success, which is why callers check the returned value with
        // EXPECT_FALSE or ASSERT_FALSE.
        bool done = false;
        std::optional<ConsentFault> fault;
        keeper.Refresh(std::move(query), [&](std::optional<ConsentFault> f) {
            fault = f;
            done = true;
        });
        StepUntil([&] { return done; }, 100);
        return fault;
    }
    // The ASSERT macros need a void function and return from this helper alone, so after a missing
    // form or button the failure is recorded and the calling test goes on.
    void Click(const char* name) {
        auto* form = engine->FindByName("Consent Form");
        ASSERT_NE(form, nullptr);
        auto* button = form->FindChild(std::string("Panel/") + name);
        ASSERT_NE(button, nullptr) << name;
        button->GetComponent<UiButton>()->Click();
    }
};

TEST_F(ConsentTest, TheRequestDecidesWhetherConsentIsNeeded) {
    struct Row {
        const char* name;
        ConsentQuery query;
        // Empty leaves the region to the request; a value goes into regionOverride and wins over
        // the request's debug region.
        std::optional<ConsentRegion> configured;
        ConsentState expected;
        bool permitted;
    };
    // Differs from EeaQuery in its device list alone, so the debug region is still EEA and the
    // NotNeeded result must come from the list.
    ConsentQuery notTestDevice = EeaQuery();
    notTestDevice.testDevices = {"SOME-PHONE"};
    ConsentQuery underAge = EeaQuery();
    underAge.underAgeTag = true;
    const Row rows[] = {
        {"debug EEA on the simulator", EeaQuery(), std::nullopt, ConsentState::Needed, false},
        {"debug region ignored on other devices", notTestDevice, std::nullopt, ConsentState::NotNeeded, true},
        {"configured region replaces the request's", EeaQuery(), ConsentRegion::NotEea,
         ConsentState::NotNeeded, true},
        {"configured EEA without a debug region",
         [] {
             // With no debug region in the request, Needed can come only from the configured
             // region.
             ConsentQuery q = EeaQuery();
             q.debugRegion = ConsentRegion::Unset;
             return q;
         }(),
         ConsentRegion::Eea, ConsentState::Needed, false},
        {"under age: no form", underAge, std::nullopt, ConsentState::NotNeeded, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a fresh keeper, since the next check expects Undetermined before the
        // first refresh.
        ResetEngine();
        ConsentSettings settings;
        settings.regionOverride = row.configured;
        auto& keeper = Install(settings);
        EXPECT_EQ(keeper.State(), ConsentState::Undetermined);
        EXPECT_FALSE(Refresh(keeper, row.query));
        EXPECT_EQ(keeper.State(), row.expected);
        EXPECT_EQ(keeper.FormAvailable(), row.expected == ConsentState::Needed);
        EXPECT_EQ(keeper.AdsPermitted(), row.permitted);
    }
    EXPECT_EQ(ConsentStateName(ConsentState::Undetermined), "UNDETERMINED");
    EXPECT_EQ(ConsentStateName(ConsentState::NotNeeded), "NOT_NEEDED");
    EXPECT_EQ(ConsentStateName(ConsentState::Needed), "NEEDED");
    EXPECT_EQ(ConsentStateName(ConsentState::Given), "GIVEN");
}

TEST_F(ConsentTest, TheAnswerIsKeptAcrossRunsAndResetForgetsIt) {
    // The second round relies on the Reset at the end of the first: with consent.json still there,
    // the form would not be asked for again.
    for (bool consent : {true, false}) {
        SCOPED_TRACE(consent ? "consent" : "do not consent");
        ResetEngine();
        auto& keeper = Install();
        ASSERT_FALSE(Refresh(keeper, EeaQuery()));
        bool answered = false;
        keeper.AskIfNeeded([&](std::optional<ConsentFault> fault) {
            EXPECT_FALSE(fault);
            answered = true;
        });
        // The form is not expected at once after AskIfNeeded; frames are stepped until the sheet
        // reports itself.
        StepUntil([&] { return keeper.SheetShowing(); }, 100);
        auto* form = engine->FindByName("Consent Form");
        ASSERT_NE(form, nullptr);
        EXPECT_NE(form->FindChild("Panel/What Is Shared"), nullptr);
        EXPECT_NE(form->FindChild("Panel/Privacy Link"), nullptr);
        Click(consent ? "Consent" : "Do Not Consent");
        StepFrames(2);
        EXPECT_TRUE(answered);
        EXPECT_EQ(engine->FindByName("Consent Form"), nullptr);
        // Given means that the question was answered, not that the answer was yes. Both rounds end
        // in this state, and AdsPermitted is what tells them apart.
        EXPECT_EQ(keeper.State(), ConsentState::Given);
        EXPECT_EQ(keeper.AdsPermitted(), consent);

        // The next run does not ask again.
        ResetEngine();
        // The data folder outlives the engine reset, so the new keeper takes its state from
        // consent.json, already at installation and before any refresh.
        auto& next = Install();
        EXPECT_EQ(next.State(), ConsentState::Given);
        // Refreshing with a query that made consent Needed in the first run must not turn a kept
        // answer back into a question.
        ASSERT_FALSE(Refresh(next, EeaQuery()));
        EXPECT_EQ(next.State(), ConsentState::Given);
        EXPECT_EQ(next.AdsPermitted(), consent);
        bool skipped = false;
        // The completion runs even though no form appears, so a caller can wait for it whether or
        // not the question is asked.
        next.AskIfNeeded([&](std::optional<ConsentFault>) { skipped = true; });
        StepFrames(2);
        EXPECT_TRUE(skipped);
        EXPECT_FALSE(next.SheetShowing());

        next.Reset();
        EXPECT_EQ(next.State(), ConsentState::Undetermined);
        EXPECT_FALSE(std::filesystem::exists(dataDir / "consent.json"));
    }
}

TEST_F(ConsentTest, HeadlessRunsAnswerAsConfiguredOrLeaveTheFormOpen) {
    struct Row {
        ConsentHeadlessAnswer answer;
        ConsentState expected;
        bool showing;
    };
    for (Row row : {Row{ConsentHeadlessAnswer::Consent, ConsentState::Given, false},
                    Row{ConsentHeadlessAnswer::Refuse, ConsentState::Given, false},
                    Row{ConsentHeadlessAnswer::Open, ConsentState::Needed, true}}) {
        SCOPED_TRACE(static_cast<int>(row.answer));
        ResetEngine();
        // The engine reset keeps the data folder, so the answer of the Consent row would otherwise
        // be loaded by the Refuse row. Removing a file that does not exist is no error here.
        std::filesystem::remove(dataDir / "consent.json");
        ConsentSettings settings;
        settings.headless = true;
        settings.headlessAnswer = row.answer;
        auto& keeper = Install(settings);
        ASSERT_FALSE(Refresh(keeper, EeaQuery()));
        // A null completion is accepted; the outcome is read from the keeper instead.
        keeper.AskIfNeeded(nullptr);
        // All rows get the same three seconds, so the Open row shows that the form is still
        // waiting after a time in which the other two were answered.
        StepSeconds(3);
        EXPECT_EQ(keeper.State(), row.expected);
        EXPECT_EQ(keeper.SheetShowing(), row.showing);
        EXPECT_EQ(keeper.AdsPermitted(), row.answer == ConsentHeadlessAnswer::Consent);
    }
}

TEST_F(ConsentTest, FaultsReachTheCompletions) {
    ConsentSettings settings;
    settings.fault = ConsentFaultInjection::Update;
    auto& keeper = Install(settings);
    auto fault = Refresh(keeper, EeaQuery());
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->Text(), "consent error 1: Injected consent update failure.");

    settings.fault = ConsentFaultInjection::Form;
    // Install filled in the path on its own copy, so this object's path is still unset and has to
    // be given before SetSettings replaces the keeper's settings.
    settings.file = dataDir / "consent.json";
    keeper.SetSettings(settings);
    // With the injection moved to the form, the refresh succeeds and consent is Needed, so
    // AskIfNeeded gets as far as the form and fails there with code 2 instead of 1.
    ASSERT_FALSE(Refresh(keeper, EeaQuery()));
    std::optional<ConsentFault> formFault;
    keeper.AskIfNeeded([&](std::optional<ConsentFault> f) { formFault = f; });
    StepSeconds(0.5);
    ASSERT_TRUE(formFault);
    EXPECT_EQ(formFault->code, 2);
    EXPECT_FALSE(keeper.SheetShowing());

    // A form is shown once, and never over another.
    settings.fault = ConsentFaultInjection::None;
    keeper.SetSettings(settings);
    std::vector<std::shared_ptr<ConsentSheet>> sheets;
    // Both sheets are prepared before either is shown, which is allowed; the limits apply when
    // they are presented.
    for (int i = 0; i < 2; ++i)
        keeper.PrepareSheet(
            [&](std::shared_ptr<ConsentSheet> s, std::optional<ConsentFault>) { sheets.push_back(s); });
    StepSeconds(0.5);
    ASSERT_EQ(sheets.size(), 2u);
    std::vector<std::string> faults;
    // Puts faults and answers into one list, so the final comparison checks their order as well as
    // their text.
    auto note = [&](std::optional<ConsentFault> f) { faults.push_back(f ? f->message : "answered"); };
    // The first sheet's completion waits for the answer, while the second is refused because the
    // first is up. The refusal is therefore noted before "answered", and the third Present fails
    // because that sheet is used up.
    sheets[0]->Present(note);
    sheets[1]->Present(note);
    StepFrames(2);
    keeper.Answer(true);
    sheets[0]->Present(note);
    StepFrames(2);
    EXPECT_EQ(faults, (std::vector<std::string>{"Another consent form is on the screen.", "answered",
                                                "This consent form has already been shown."}));
}

}  // namespace

namespace {

// The four contents fail at different depths: text that is not JSON, an array instead of an
// object, a state of the wrong type, and a state word that is not accepted.
TEST_F(ConsentTest, ADamagedKeptAnswerIsReportedAndTheFormAsksAgain) {
    for (const char* kept : {"garbage{", "[]", R"({"state": 3, "choice": "consent"})",
                             R"({"state": "required", "choice": "consent"})"}) {
        SCOPED_TRACE(kept);
        ResetEngine();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the keeper reads it.
        std::ofstream(dataDir / "consent.json") << kept;
        std::vector<std::string> warnings;
        // The sink holds a reference to this round's vector and is put back right after Install. A
        // warning is therefore counted only if the file is read during installation.
        auto previous = Log::SetSink([&](LogLevel level, std::string_view text) {
            if (level == LogLevel::Warning) warnings.emplace_back(text);
        });
        auto& keeper = Install();
        Log::SetSink(std::move(previous));
        EXPECT_EQ(keeper.State(), ConsentState::Undetermined);
        ASSERT_EQ(warnings.size(), 1u);
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the text and path.
        EXPECT_EQ(
            warnings[0].rfind("Could not read the consent answer " + (dataDir / "consent.json").string(), 0),
            0u)
            << warnings[0];
        EXPECT_NE(warnings[0].find("; asking again"), std::string::npos);
    }
}

}  // namespace
