// The settled operations of a kept frame: which ones the static layers hold, and which of their pixels are
// drawn again, as operations settle, change, move in the drawing order, go and come.
#include "platform/render/DrawList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::DamageRegion;
using platform::DrawList;
using platform::DrawOp;
using platform::SettledOps;

constexpr int kSettle = 4;
constexpr int kCanvas = 200;

// One operation of a frame: a fill of `rect` drawn by the object `owner`.
struct Fill {
    int owner;
    SDL_FRect rect;
    Uint8 shade = 100;
    bool exact = true;
};

int gOwners[16];

class SettledOpsTest : public ::testing::Test {
  protected:
    SettledOpsTest() { settled.SetCanvas(kCanvas, kCanvas); }
    // Draws a frame of `fills` in this order: pairs it with the last, follows it and plans the picture.
    void Frame(const std::vector<Fill>& fills, bool look = false) {
        std::swap(before, now);
        now.Clear();
        for (const Fill& f : fills) {
            DrawOp op;
            op.kind = DrawOp::Kind::Fill;
            op.blend = SDL_BLENDMODE_BLEND;
            op.color = {f.shade, f.shade, f.shade, 128};
            op.rect = f.rect;
            op.clip = {0, 0, kCanvas, kCanvas};
            op.owner = &gOwners[f.owner];
            op.exact = f.exact;
            now.Add(op);
        }
        DamageRegion damage;
        damage.SetCanvas(kCanvas, kCanvas);
        DrawList::Damage(before, now, damage, changed, pairs);
        settled.Follow(before, now, changed, pairs);
        planned = settled.Plan(now, look, redraw);
    }
    // Frames enough for every unchanged operation to settle, the last a look.
    void Settle(const std::vector<Fill>& fills) {
        for (int i = 0; i < kSettle; ++i) Frame(fills);
        Frame(fills, true);
    }
    std::string HeldOwners() const {
        std::string held;
        for (std::size_t k = 0; k < now.Ops().size(); ++k)
            if (settled.Held()[k]) held += "ABCDM"[static_cast<const int*>(now.Ops()[k].owner) - gOwners];
        return held;
    }
    // Whether the pixels planned to be drawn again hold `rect` whole.
    bool Redraws(const SDL_Rect& rect) const {
        for (const SDL_Rect& r : redraw.Rects())
            if (rect.x >= r.x && rect.y >= r.y && rect.x + rect.w <= r.x + r.w &&
                rect.y + rect.h <= r.y + r.h)
                return true;
        return false;
    }
    static SDL_Rect BoundsOf(const Fill& fill) {
        DrawList list;
        DrawOp op;
        op.rect = fill.rect;
        op.clip = {0, 0, kCanvas, kCanvas};
        list.Add(op);
        return list.Ops().at(0).bounds;
    }
    SDL_Rect Bounds(int owner) const {
        for (const DrawOp& op : now.Ops())
            if (op.owner == &gOwners[owner]) return op.bounds;
        ADD_FAILURE() << "no operation of " << owner;
        return {};
    }

    DrawList before, now;
    std::vector<bool> changed;
    std::vector<std::size_t> pairs;
    SettledOps settled{kSettle};
    DamageRegion redraw;
    bool planned = false;
};

enum { A, B, C, D, M };

TEST_F(SettledOpsTest, AnOperationSettlesOnceTheEarlierOnesUnderItHave) {
    // M changes every frame; B lies over it; A and C meet nothing that changes.
    auto frame = [&](Uint8 shadeOfM) {
        return std::vector<Fill>{{A, {0, 0, 30, 30}},
                                 {M, {40, 0, 30, 30}, shadeOfM},
                                 {B, {60, 10, 30, 30}},
                                 {C, {120, 0, 30, 30}}};
    };
    for (int i = 0; i < kSettle; ++i) Frame(frame(static_cast<Uint8>(i)));
    EXPECT_FALSE(planned) << "nothing settled yet";
    Frame(frame(kSettle), true);
    EXPECT_EQ(HeldOwners(), "AC");
    EXPECT_TRUE(planned);
    EXPECT_TRUE(Redraws({0, 0, kCanvas, kCanvas})) << "the first picture is drawn whole";

    Frame(frame(kSettle));  // M stops
    for (int i = 0; i < kSettle; ++i) Frame(frame(kSettle), i == 1);
    EXPECT_EQ(HeldOwners(), "AC") << "M has not drawn the same for long enough";
    Frame(frame(kSettle), true);
    EXPECT_EQ(HeldOwners(), "AMBC");
    EXPECT_TRUE(Redraws(Bounds(M)) && Redraws(Bounds(B))) << "what settled is drawn into the picture";
    EXPECT_FALSE(Redraws(Bounds(C)));
    Frame(frame(kSettle), true);
    EXPECT_FALSE(planned) << "nothing new";
}

TEST_F(SettledOpsTest, WhatLeavesThePictureIsDrawnAgainThereInTheSameFrame) {
    // B lies over A, D over B; C stands apart.
    const Fill a{A, {0, 0, 40, 40}}, b{B, {30, 30, 40, 40}}, c{C, {120, 0, 30, 30}}, d{D, {60, 60, 30, 30}};
    struct Case {
        const char* what;
        std::vector<Fill> next;
        const char* held;         // what the picture holds after
        std::vector<Fill> stale;  // drawings whose bounds are drawn again
    };
    for (const Case& test : {
             Case{"A changes: so do B and D over it", {{A, {0, 0, 40, 40}, 7}, b, c, d}, "C", {a, b, d}},
             Case{"A goes: B and D stay", {b, c, d}, "BCD", {a}},
             Case{"A comes after B: A leaves", {b, a, c, d}, "BCD", {a}},
             Case{"a new one under D", {a, b, c, {M, {80, 80, 20, 20}}, d}, "ABC", {d}},
             Case{"C moves", {a, b, {C, {121, 0, 30, 30}}, d}, "ABD", {c}},
         }) {
        SCOPED_TRACE(test.what);
        settled.Reset();
        Settle({a, b, c, d});
        ASSERT_EQ(HeldOwners(), "ABCD");
        Frame(test.next);
        EXPECT_EQ(HeldOwners(), test.held);
        EXPECT_EQ(settled.HeldCount(), std::string(test.held).size());
        EXPECT_EQ(planned, !test.stale.empty());
        for (const Fill& f : test.stale) EXPECT_TRUE(Redraws(BoundsOf(f))) << "owner " << f.owner;
        if (std::string(test.held).find('C') != std::string::npos) {
            EXPECT_FALSE(Redraws(BoundsOf(c))) << "what stays and meets nothing that changed is kept";
        }
    }
}

TEST_F(SettledOpsTest, PicturesDrawnWholeOrNotAtAllGrowThePixelsDrawnAgain) {
    // C, over one end of B, changes; B stays in the picture. Drawn whole or not at all, B is drawn again
    // whole with C's pixels; otherwise only C's pixels are.
    for (bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "exact" : "inexact");
        const Fill b{B, {30, 0, 80, 20}, 100, exact}, c{C, {100, 10, 30, 30}};
        settled.Reset();
        Settle({b, c});
        ASSERT_EQ(HeldOwners(), "BC");
        Frame({b, {C, {100, 10, 30, 30}, 9}});
        EXPECT_EQ(HeldOwners(), "B");
        EXPECT_TRUE(Redraws(BoundsOf(c)));
        EXPECT_EQ(Redraws(BoundsOf(b)), !exact);
    }
}

}  // namespace

// A picture's clear margin is no part of its bounds: a copy at its own size and our own scaled or turned
// drawing reach only around the part of the picture that shows, so the margin neither damages the frame nor
// keeps what lies under it from settling.
TEST(DrawOpBoundsTest, APicturesClearMarginIsLeftOutOfItsBounds) {
    // 40 x 20 texels, opaque only in columns 10..19 and rows 5..14.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_FillRect(surface, nullptr, 0);
    SDL_Rect opaque{10, 5, 10, 10};
    SDL_FillRect(surface, &opaque, 0xFF336699u);
    platform::PaddedTexels texels;
    texels.Make(*surface);
    SDL_FreeSurface(surface);
    EXPECT_EQ(texels.shown.x, 10);
    EXPECT_EQ(texels.shown.y, 5);
    EXPECT_EQ(texels.shown.w, 10);
    EXPECT_EQ(texels.shown.h, 10);

    struct Case {
        const char* name;
        DrawOp::Kind kind;
        SDL_FRect rect;
        float angle;
        bool exact;
        SDL_Rect within;  // the bounds must lie inside this
        SDL_Rect covers;  // and hold this (the shown part on the canvas)
    };
    const Case cases[] = {
        {"copy at its own size",
         DrawOp::Kind::Copy,
         {50, 60, 40, 20},
         0,
         true,
         {59, 64, 12, 12},
         {60, 65, 10, 10}},
        {"our own copy at its own size",
         DrawOp::Kind::Transformed,
         {50, 60, 40, 20},
         0,
         true,
         {57, 62, 16, 16},
         {60, 65, 10, 10}},
        {"our own copy scaled twice",
         DrawOp::Kind::Transformed,
         {50, 60, 80, 40},
         0,
         true,
         {66, 66, 28, 28},
         {70, 70, 20, 20}},
        // Turned a quarter counter-clockwise about the picture's corner: (x, y) goes to (y, -x).
        {"our own copy turned",
         DrawOp::Kind::Transformed,
         {50, 60, 40, 20},
         90,
         true,
         {52, 37, 16, 16},
         {55, 40, 10, 10}},
        // SDL's scaled copy samples its own way: it keeps its whole rectangle.
        {"copy scaled by SDL",
         DrawOp::Kind::Copy,
         {50, 60, 80, 40},
         0,
         false,
         {49, 59, 82, 42},
         {50, 60, 80, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawList list;
        DrawOp op;
        op.kind = c.kind;
        op.rect = c.rect;
        op.angle = c.angle;
        op.exact = c.exact;
        op.blend = SDL_BLENDMODE_BLEND;
        op.clip = {0, 0, 400, 400};
        if (c.kind == DrawOp::Kind::Transformed)
            op.texels = &texels;
        else if (c.exact)
            op.content = texels.shown;
        list.Add(op);
        ASSERT_EQ(list.Ops().size(), 1u);
        const SDL_Rect b = list.Ops()[0].bounds;
        EXPECT_TRUE(SDL_HasIntersection(&b, &c.covers));
        SDL_Rect inside;
        SDL_IntersectRect(&b, &c.covers, &inside);
        EXPECT_TRUE(SDL_RectEquals(&inside, &c.covers)) << b.x << "," << b.y << " " << b.w << "x" << b.h;
        SDL_IntersectRect(&b, &c.within, &inside);
        EXPECT_TRUE(SDL_RectEquals(&inside, &b)) << b.x << "," << b.y << " " << b.w << "x" << b.h;
    }
}
