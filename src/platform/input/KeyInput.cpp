/*
 * Translates between key codes and their script names through one table, and connects the key
 * queue to the engine's frame loop. Both lookups scan the table in order and take the first match.
 * The installed hook makes queued presses readable at each input phase.
 */
#include "platform/input/KeyInput.h"

#include <array>
#include <memory>
#include <utility>

#include "platform/core/Engine.h"

namespace platform {
namespace {

// The entry named "unknown" must stay ahead of the empty-named ones, because KeyName(Key::Unknown)
// returns the first match.
constexpr std::array<std::pair<Key, std::string_view>, 58> kNames{{
    {Key::Digit1, "1"},    {Key::Digit2, "2"},  {Key::Digit3, "3"},    {Key::Digit4, "4"},
    {Key::Digit5, "5"},    {Key::Digit6, "6"},  {Key::Digit7, "7"},    {Key::Digit8, "8"},
    {Key::Digit9, "9"},    {Key::Digit0, "0"},  {Key::Space, "space"}, {Key::Escape, "escape"},
    {Key::Enter, "enter"}, {Key::Left, "left"}, {Key::Right, "right"}, {Key::Up, "up"},
    {Key::Down, "down"},   {Key::A, "a"},       {Key::B, "b"},         {Key::C, "c"},
    {Key::D, "d"},         {Key::E, "e"},       {Key::F, "f"},         {Key::G, "g"},
    {Key::H, "h"},         {Key::I, "i"},       {Key::J, "j"},         {Key::K, "k"},
    {Key::L, "l"},         {Key::M, "m"},       {Key::N, "n"},         {Key::O, "o"},
    {Key::P, "p"},         {Key::Q, "q"},       {Key::R, "r"},         {Key::S, "s"},
    {Key::T, "t"},         {Key::U, "u"},       {Key::V, "v"},         {Key::W, "w"},
    {Key::X, "x"},         {Key::Y, "y"},       {Key::Z, "z"},         {Key::F1, "f1"},
    {Key::F2, "f2"},       {Key::F3, "f3"},     {Key::F4, "f4"},       {Key::F5, "f5"},
    {Key::F6, "f6"},       {Key::F7, "f7"},     {Key::F8, "f8"},       {Key::F9, "f9"},
    {Key::F10, "f10"},     {Key::F11, "f11"},   {Key::F12, "f12"},     {Key::Unknown, "unknown"},
    {Key::Unknown, ""},    {Key::Unknown, ""},
}};

}  // namespace

// Matching is exact and case-sensitive: "f3" gives Key::F3, while "F3" matches no entry and gives
// Key::Unknown.
Key KeyFromName(std::string_view name) {
    for (const auto& [key, keyName] : kNames)
        if (key != Key::Unknown && keyName == name) return key;
    return Key::Unknown;
}

std::string_view KeyName(Key key) {
    for (const auto& [k, keyName] : kNames)
        if (k == key) return keyName;
    return "unknown";
}

// The registry owns the service, so the returned reference lasts only while the service is alive.
KeyInput& InstallKeyInput(Engine& engine) {
    auto& services = engine.GetServices();
    KeyInput* keys = services.Get<KeyInput>();
    if (!keys) keys = &services.Set(std::make_shared<KeyInput>());
    engine.AddFrameHook(FramePhase::Input, [](Engine& e) {
        // Looked up every frame instead of captured, so a replaced service is followed and a
        // removed one is skipped.
        if (auto* k = e.GetServices().Get<KeyInput>()) k->BeginFrame();
    });
    return *keys;
}

}  // namespace platform
