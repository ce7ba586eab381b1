/*
 * Turns script text into a list of timed actions and then carries them out as pointer, key and
 * stage events. ParseScript reads the text line by line and returns either the whole list or one
 * error with no actions, so playback starts from verbs and arguments that are already checked.
 * Play walks the list in order and waits for game time, while Drag and TapAt spread one action
 * over several frames. Screen positions come from the locator's callbacks, so these and the
 * actions must be set before the first frame starts Play.
 */
#include "app/ScriptPlayer.h"

#include <cmath>
#include <sstream>
#include <string_view>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/KeyInput.h"
#include "platform/input/PointerInput.h"

using namespace platform;

namespace {

// A number too large for an int also fails the stream, so "drag 99999999999 0" ends as wrong
// arguments rather than as a wrapped index.
bool ReadInt(std::istringstream& in, int& value) { return static_cast<bool>(in >> value); }

bool ReadPoint(std::istringstream& in, Vec2& point) {
    return static_cast<bool>(in >> point.x >> point.y) && std::isfinite(point.x) && std::isfinite(point.y);
}

// Default stream formatting keeps messages short: the limit prints as 604800 and 2.5 as 2.5, where
// std::to_string would add six decimals.
std::string Seconds(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

// The limit counts input bytes, not output characters, so escapes can make the result longer than
// 40. A text of 41 plain letters gives the first 40, then three dots before the closing quote.
std::string QuoteExcerpt(std::string_view text) {
    constexpr size_t kMaxShown = 40;
    std::string quoted = "\"";
    size_t shown = 0;
    // Read as unsigned so that bytes from 0x80 up compare as large values and c >> 4 stays a valid
    // index into kHex; a negative char would pass for a control byte and index out of range.
    for (unsigned char c : text) {
        if (shown == kMaxShown) {
            quoted += "...";
            break;
        }
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            // Byte 0x1b splits into 1 and 11, which kHex turns into \x1b.
            quoted += "\\x";
            quoted += kHex[c >> 4];
            quoted += kHex[c & 15];
        } else {
            quoted += static_cast<char>(c);
        }
        ++shown;
    }
    return quoted + "\"";
}

// Stops at the first bad line. Times may repeat but not decrease, an order Play relies on because
// it takes actions strictly by position.
ScriptParse ParseScript(const std::string& text, double notBeforeSeconds) {
    ScriptParse result;
    // Editors that save UTF-8 with a byte-order mark put it before the first line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::istringstream lines(std::string_view(text).substr(0, 3) == kByteOrderMark ? text.substr(3) : text);
    std::string raw;
    int lineNumber = 0;
    // Drops the actions already read, so a failed parse never hands back the first half of a
    // script. lineNumber is captured by reference and names the line being read at the time of the
    // call.
    auto fail = [&](const std::string& what) {
        result.ok = false;
        result.error = "line " + std::to_string(lineNumber) + ": " + what;
        result.actions.clear();
        return result;
    };
    // A carriage return left by Windows line endings is whitespace to the >> reads below, so it
    // needs no handling of its own.
    while (std::getline(lines, raw)) {
        ++lineNumber;
        auto hash = raw.find('#');
        // The cut comes before any parsing, so a file name or path in a script cannot contain '#'.
        if (hash != std::string::npos) raw.resize(hash);
        std::istringstream in(raw);
        ScriptAction action;
        action.line = lineNumber;
        std::string verb;
        // A failed read means either an empty line or a word that is no number. Reading the line
        // again as text tells them apart: nothing there is skipped, anything else is an error.
        if (!(in >> action.atSeconds)) {
            std::string rest;
            if (std::istringstream(raw) >> rest)
                return fail("expected a time in seconds, got " + QuoteExcerpt(rest));
            continue;  // blank or comment
        }
        if (action.atSeconds < 0) return fail("the time must not be negative");
        if (!std::isfinite(action.atSeconds) || action.atSeconds > kMaxScriptSeconds)
            return fail("the time must be at most " + Seconds(kMaxScriptSeconds) + " seconds");
        if (!(in >> verb)) return fail("missing verb after the time");
        bool ok = true;
        if (verb == "drag") {
            action.verb = ScriptVerb::Drag;
            ok = ReadInt(in, action.first) && ReadInt(in, action.second) && action.first >= 0 &&
                 action.second >= 0;
        } else if (verb == "tap") {
            action.verb = ScriptVerb::Tap;
            ok = ReadInt(in, action.first) && action.first >= 0;
        } else if (verb == "reset") {
            action.verb = ScriptVerb::Reset;
        } else if (verb == "down" || verb == "move" || verb == "up") {
            action.verb = verb == "down"   ? ScriptVerb::Down
                          : verb == "move" ? ScriptVerb::Move
                                           : ScriptVerb::Up;
            ok = ReadPoint(in, action.point);
        } else if (verb == "screenshot") {
            action.verb = ScriptVerb::Screenshot;
            ok = static_cast<bool>(in >> action.file);
        } else if (verb == "key") {
            action.verb = ScriptVerb::Key;
            ok = static_cast<bool>(in >> action.file);
            if (ok) {
                std::string_view name = action.file;
                // The prefix is taken off only for this check; action.file keeps it, and Play
                // splits it again to learn whether ctrl is held.
                if (name.starts_with("ctrl+")) name.remove_prefix(5);
                ok = KeyFromName(name) != Key::Unknown;
            }
        } else if (verb == "mix") {
            action.verb = ScriptVerb::Mix;
            ok = static_cast<bool>(in >> action.file);
        } else if (verb == "drop") {
            action.verb = ScriptVerb::Drop;
            // Takes words to the end of the line, so a path with a space in it arrives as two
            // paths. At least one is required.
            for (std::string path; in >> path;) action.paths.push_back(path);
            ok = !action.paths.empty();
        } else if (verb == "quit") {
            action.verb = ScriptVerb::Quit;
        } else {
            return fail("unknown verb " + QuoteExcerpt(verb));
        }
        if (!ok) return fail("wrong arguments for \"" + verb + "\"");
        std::string extra;
        // Also catches numbers that were only partly read: "tap 4.5" reads 4 as the position and
        // then fails here on ".5".
        if (in >> extra) return fail("unexpected " + QuoteExcerpt(extra) + " after \"" + verb + "\"");
        // Only the first action needs comparing with the preceding script's end; the check below
        // keeps the later ones in order after it.
        if (result.actions.empty() && action.atSeconds < notBeforeSeconds)
            return fail("times must not go backwards (this script follows one that runs to " +
                        Seconds(notBeforeSeconds) + " s)");
        if (!result.actions.empty() && action.atSeconds < result.actions.back().atSeconds)
            return fail("times must not go backwards");
        result.actions.push_back(std::move(action));
    }
    return result;
}

std::string DemoScriptText() {
    return "# Places cats, swaps one, taps one away, and ends with all five places taken.\n"
           "1.0 drag 0 0\n"
           "2.5 drag 3 2\n"
           "4.0 drag 5 4\n"
           "5.5 drag 1 1\n"
           "7.0 drag 6 2   # replaces cat 3 on position 2\n"
           "8.5 tap 4      # cat 5 leaves, the idle cat comes back\n"
           "9.5 drag 2 3\n"
           "11.0 drag 7 4\n";
}

void ScriptPlayer::OnFirstFrame() { StartRoutine(Play()); }

// `type` holds a PointerEventType value as an int; the class declaration does not include the
// header that defines the enum. Without a pointer input the event is dropped with a warning and
// the script goes on.
void ScriptPlayer::Pointer(int type, Vec2 point) {
    auto* input = GetEngine().GetServices().Get<PointerInput>();
    if (!input) {
        Log::Warning("Script: no pointer input to send events to");
        return;
    }
    input->Push({static_cast<PointerEventType>(type), point});
}

// Runs one action at a time: a drag or tap is awaited to its end before the next line is looked
// at. An action whose target cannot be found is logged and skipped, so one miss does not stop the
// script.
Routine ScriptPlayer::Play() {
    while (next_ < actions.size()) {
        // A copy, because `actions` is a public vector and a reference into it would have to
        // survive every wait below.
        ScriptAction action = actions[next_];
        // Measured against the clock each time, so delays do not add up. If a drag runs until 2.7
        // and the next action is due at 2.5, the wait is negative and the action starts at once.
        double wait = action.atSeconds - GetEngine().Time().time;
        if (wait > 0) co_await WaitSeconds(wait);
        // No wait may come between these two lines. Once next_ has passed the last action, busy_
        // alone keeps Finished() false until that action is done.
        ++next_;
        busy_ = true;
        Vec2 point;
        switch (action.verb) {
            case ScriptVerb::Drag:
                co_await StartRoutine(Drag(action));
                break;
            case ScriptVerb::Tap:
                if (locator.position && locator.position(action.first, point)) {
                    co_await StartRoutine(TapAt(point));
                } else {
                    Log::Warning("Script line " + std::to_string(action.line) + ": no stage position " +
                                 std::to_string(action.first));
                }
                break;
            case ScriptVerb::Reset:
                if (locator.resetControl && locator.resetControl(point)) {
                    co_await StartRoutine(TapAt(point));
                } else {
                    Log::Warning("Script line " + std::to_string(action.line) + ": no reset control");
                }
                break;
            case ScriptVerb::Down:
                Pointer(static_cast<int>(PointerEventType::Down), action.point);
                break;
            case ScriptVerb::Move:
                Pointer(static_cast<int>(PointerEventType::Move), action.point);
                break;
            case ScriptVerb::Up:
                Pointer(static_cast<int>(PointerEventType::Up), action.point);
                break;
            case ScriptVerb::Screenshot:
                // Wait for this frame's picture to exist.
                co_await NextFrame();
                // A locator without a screenshot callback counts as a failure too, so the number
                // of failed screenshots covers each picture that was asked for but not saved.
                if (!locator.screenshot || !locator.screenshot(action.file)) {
                    Log::Error("Script line " + std::to_string(action.line) + ": could not save screenshot " +
                               action.file);
                    ++failedScreenshots_;
                }
                break;
            case ScriptVerb::Key:
                if (auto* keys = GetEngine().GetServices().Get<KeyInput>()) {
                    std::string_view name = action.file;
                    bool ctrl = name.starts_with("ctrl+");
                    if (ctrl) name.remove_prefix(5);
                    keys->Press(KeyFromName(name), ctrl);
                }
                break;
            case ScriptVerb::Mix:
                if (locator.mix) locator.mix(action.file);
                break;
            case ScriptVerb::Drop:
                if (locator.drop) locator.drop(action.paths);
                break;
            case ScriptVerb::Quit:
                GetEngine().RequestQuit();
                break;
        }
        busy_ = false;
    }
}

// Takes the action by value so that the routine owns it across its waits. Both ends are looked up
// before the pointer goes down, so a missing image or position leaves no press without a release.
// With 6 move frames it lasts 9 frames: one after the press, six moves, one still, one after the
// release.
Routine ScriptPlayer::Drag(ScriptAction action) {
    Vec2 from, to;
    if (!locator.paletteImage || !locator.paletteImage(action.first, from)) {
        Log::Warning("Script line " + std::to_string(action.line) + ": no palette image " +
                     std::to_string(action.first));
        co_return;
    }
    if (!locator.position || !locator.position(action.second, to)) {
        Log::Warning("Script line " + std::to_string(action.line) + ": no stage position " +
                     std::to_string(action.second));
        co_return;
    }
    Pointer(static_cast<int>(PointerEventType::Down), from);
    co_await NextFrame();
    // At least one move is made, which also keeps the division below away from zero.
    int steps = dragMoveFrames < 1 ? 1 : dragMoveFrames;
    for (int i = 1; i <= steps; ++i) {
        // Runs from 1/steps to exactly 1. With 6 steps from x 100 to x 400 the moves land on 150,
        // 200 and so on up to 400, so the last one is already at the target.
        float t = static_cast<float>(i) / static_cast<float>(steps);
        Pointer(static_cast<int>(PointerEventType::Move), from + (to - from) * t);
        co_await NextFrame();
    }
    // One still frame over the position so the preview is there when the pointer lifts.
    co_await NextFrame();
    Pointer(static_cast<int>(PointerEventType::Up), to);
    co_await NextFrame();
}

// Press and release fall on separate frames, so input handled once per frame sees both states. The
// last wait gives the release a frame of its own before the next action.
Routine ScriptPlayer::TapAt(Vec2 point) {
    Pointer(static_cast<int>(PointerEventType::Down), point);
    co_await NextFrame();
    Pointer(static_cast<int>(PointerEventType::Up), point);
    co_await NextFrame();
}
