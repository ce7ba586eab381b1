// Timed input actions, one per line: "<seconds> <verb> <args>", '#' starts a comment.
// Verbs: drag P Q, tap Q, reset, down X Y, move X Y, up X Y (screen pixels), screenshot FILE, key NAME
// (a key press: "1".."9", "space", "escape", "f3", "ctrl+q"...), mix CODE (put up a shared stage code),
// drop PATH... (files or folders dropped on the window, as the song's layers), quit.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

enum class ScriptVerb { Drag, Tap, Reset, Down, Move, Up, Screenshot, Key, Mix, Drop, Quit };

struct ScriptAction {
    double atSeconds = 0;
    ScriptVerb verb = ScriptVerb::Quit;
    int first = 0;   // palette index for drag, position index for tap
    int second = 0;  // position index for drag
    platform::Vec2 point{};
    std::string file;                // screenshot file, key name, stage code
    std::vector<std::string> paths;  // what a drop brings
    int line = 0;
};

struct ScriptParse {
    bool ok = true;
    std::string error;  // "line N: what is wrong"
    std::vector<ScriptAction> actions;
};

// Actions later than this keep a headless run going for ever in effect: a week of game time is the limit.
inline constexpr double kMaxScriptSeconds = 7 * 24 * 3600;

// Line numbers in errors count the lines of `text`; no action may come before `notBeforeSeconds` (the end of
// a script this one follows).
ScriptParse ParseScript(const std::string& text, double notBeforeSeconds = 0);
// `text` in double quotes, at most 40 characters of it, with quotes, backslashes and bytes that are not
// printable ASCII escaped (\x1b), so an error line stays one short line.
std::string QuoteExcerpt(std::string_view text);
std::string DemoScriptText();

// Where things are on screen, and how to save a picture; bound to the stage by the app.
struct StageLocator {
    std::function<bool(int paletteIndex, platform::Vec2& screenPoint)> paletteImage;
    std::function<bool(int positionIndex, platform::Vec2& screenPoint)> position;
    std::function<bool(platform::Vec2& screenPoint)> resetControl;
    std::function<bool(const std::string& pngPath)> screenshot;
    std::function<void(const std::string& code)> mix;
    std::function<void(const std::vector<std::string>& paths)> drop;
};

// Plays a parsed script against the pointer input, in game time.
class ScriptPlayer : public platform::Component {
  public:
    std::vector<ScriptAction> actions;
    StageLocator locator;
    int dragMoveFrames = 6;  // frames a drag takes to travel from the palette to the position

    bool Finished() const { return next_ >= actions.size() && !busy_; }
    // Screenshots the script asked for that could not be saved; the run's exit status reports them.
    int FailedScreenshots() const { return failedScreenshots_; }

  protected:
    void OnFirstFrame() override;

  private:
    platform::Routine Play();
    platform::Routine Drag(ScriptAction action);
    platform::Routine TapAt(platform::Vec2 point);
    void Pointer(int type, platform::Vec2 point);

    size_t next_ = 0;
    bool busy_ = false;
    int failedScreenshots_ = 0;
};
