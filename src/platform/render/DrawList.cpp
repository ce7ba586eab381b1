#include "platform/render/DrawList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace platform {

std::uint64_t NewPictureSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

bool RectsMeet(const SDL_Rect& a, const SDL_Rect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w &&
           a.y < b.y + b.h && b.y < a.y + a.h;
}

SDL_Rect RectIntersection(const SDL_Rect& a, const SDL_Rect& b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

bool RectContains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

SDL_Rect RectUnion(const SDL_Rect& a, const SDL_Rect& b) {
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

long long Area(const SDL_Rect& r) { return static_cast<long long>(r.w) * r.h; }

int Floor(float v) { return static_cast<int>(std::floor(v)); }
int Ceil(float v) { return static_cast<int>(std::ceil(v)); }

// Pixel coordinates far outside any canvas are held back so that sums of them cannot overflow.
float Tame(float v) { return std::clamp(v, -1.0e6f, 1.0e6f); }

// The box around `rect` turned by `clockwiseDegrees` (on screen, y down) about `pivot` from its corner,
// grown by `margin` pixels.
SDL_Rect TurnedBox(const SDL_FRect& rect, float clockwiseDegrees, SDL_FPoint pivot, int margin) {
    float radians = clockwiseDegrees * static_cast<float>(M_PI) / 180.0f;
    float c = std::cos(radians), s = std::sin(radians);
    float originX = rect.x + pivot.x, originY = rect.y + pivot.y;
    float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
    for (SDL_FPoint corner :
         {SDL_FPoint{-pivot.x, -pivot.y}, SDL_FPoint{rect.w - pivot.x, -pivot.y},
          SDL_FPoint{-pivot.x, rect.h - pivot.y}, SDL_FPoint{rect.w - pivot.x, rect.h - pivot.y}}) {
        float x = originX + corner.x * c - corner.y * s, y = originY + corner.x * s + corner.y * c;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
    }
    int x0 = Floor(Tame(minX)) - margin, y0 = Floor(Tame(minY)) - margin;
    return {x0, y0, Ceil(Tame(maxX)) + margin - x0, Ceil(Tame(maxY)) + margin - y0};
}

}  // namespace

void PaddedTexels::Make(const SDL_Surface& pixels) {
    width = pixels.w;
    height = pixels.h;
    texels.assign(static_cast<std::size_t>(width + 2) * static_cast<std::size_t>(height + 2), 0);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(pixels.pixels) + static_cast<std::size_t>(y) * pixels.pitch);
        std::uint32_t* out = texels.data() + static_cast<std::size_t>(y + 1) * Stride() + 1;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = in[x], a = p >> 24;
            auto channel = [&](int shift) { return (((p >> shift) & 0xFFu) * a + 127) / 255 << shift; };
            out[x] = (a << 24) | channel(16) | channel(8) | channel(0);
        }
    }
    FindShown();
}

void PaddedTexels::FindShown() {
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = texels.data() + static_cast<std::size_t>(y + 1) * Stride() + 1;
        int first = 0, last = width - 1;
        while (first <= last && row[first] == 0) ++first;
        if (first > last) continue;
        while (row[last] == 0) --last;
        left = std::min(left, first), right = std::max(right, last);
        top = std::min(top, y), bottom = y;
    }
    shown = right < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{left, top, right + 1 - left, bottom + 1 - top};
}

bool DrawOp::SameDrawing(const DrawOp& o) const {
    return kind == o.kind && blend == o.blend && scale == o.scale && smooth == o.smooth &&
           texture == o.texture && pixels == o.pixels && texels == o.texels && serial == o.serial &&
           rect.x == o.rect.x && rect.y == o.rect.y && rect.w == o.rect.w && rect.h == o.rect.h &&
           clip.x == o.clip.x && clip.y == o.clip.y && clip.w == o.clip.w && clip.h == o.clip.h &&
           color.r == o.color.r && color.g == o.color.g && color.b == o.color.b && color.a == o.color.a &&
           angle == o.angle && pivot.x == o.pivot.x && pivot.y == o.pivot.y;
}

void DamageRegion::Add(const SDL_Rect& rect) {
    SDL_Rect grown = rect;
    if (step_ > 1) {
        auto down = [&](int v) { return (v >= 0 ? v : v - step_ + 1) / step_ * step_; };
        int x1 = down(rect.x + rect.w + step_ - 1), y1 = down(rect.y + rect.h + step_ - 1);
        grown.x = down(rect.x), grown.y = down(rect.y);
        grown.w = x1 - grown.x, grown.h = y1 - grown.y;
    }
    SDL_Rect shown = RectIntersection(grown, canvas_);
    if (shown.w <= 0 || shown.h <= 0) return;
    Insert(shown);
}

void DamageRegion::SetFull() {
    rects_.clear();
    if (canvas_.w > 0 && canvas_.h > 0) rects_.push_back(canvas_);
}

long long DamageRegion::Pixels() const {
    long long sum = 0;
    for (const SDL_Rect& r : rects_) sum += Area(r);
    return sum;
}

void DamageRegion::Insert(SDL_Rect rect) {
    // Overlapping rectangles become their union, so no pixel is drawn twice.
    for (std::size_t i = 0; i < rects_.size();) {
        if (RectsMeet(rects_[i], rect)) {
            rect = RectUnion(rects_[i], rect);
            rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    rects_.push_back(rect);
    if (rects_.size() <= kMaxRects) return;
    // Too many: the pair whose union adds the fewest pixels becomes one.
    std::size_t bestA = 0, bestB = 1;
    long long bestGrowth = std::numeric_limits<long long>::max();
    for (std::size_t a = 0; a < rects_.size(); ++a)
        for (std::size_t b = a + 1; b < rects_.size(); ++b) {
            long long growth = Area(RectUnion(rects_[a], rects_[b])) - Area(rects_[a]) - Area(rects_[b]);
            if (growth < bestGrowth) bestGrowth = growth, bestA = a, bestB = b;
        }
    SDL_Rect merged = RectUnion(rects_[bestA], rects_[bestB]);
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bestB));
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bestA));
    Insert(merged);
}

void DrawList::Clear() {
    ops_.clear();
    opaque_.clear();
}

void DrawList::Add(DrawOp op) {
    const SDL_FRect& r = op.rect;
    if (!(r.w > 0) || !(r.h > 0) || op.clip.w <= 0 || op.clip.h <= 0) return;
    SDL_Rect box;
    switch (op.kind) {
        case DrawOp::Kind::CopyTurned:
            box = TurnedBox(r, op.angle, op.pivot, 2);
            break;
        case DrawOp::Kind::Transformed:
            box = TurnedBox(r, -op.angle, op.pivot, 1);
            if (op.texels && op.texels->width > 0 && op.texels->height > 0 && op.texels->shown.w > 0) {
                // Only the shown texels and the one beside them all round (a filtered sample blends it in)
                // reach the canvas: the box of that part, turned about the same pivot.
                const PaddedTexels& t = *op.texels;
                const float toX = r.w / static_cast<float>(t.width), toY = r.h / static_cast<float>(t.height);
                const int x0 = std::max(0, t.shown.x - 1), y0 = std::max(0, t.shown.y - 1);
                const int x1 = std::min(t.width, t.shown.x + t.shown.w + 1);
                const int y1 = std::min(t.height, t.shown.y + t.shown.h + 1);
                const SDL_FRect part{r.x + static_cast<float>(x0) * toX, r.y + static_cast<float>(y0) * toY,
                                     static_cast<float>(x1 - x0) * toX, static_cast<float>(y1 - y0) * toY};
                const SDL_FPoint pivot{op.pivot.x - (part.x - r.x), op.pivot.y - (part.y - r.y)};
                box = RectIntersection(box, TurnedBox(part, -op.angle, pivot, 1));
            }
            break;
        default: {
            int x0 = Floor(Tame(r.x)) - 1, y0 = Floor(Tame(r.y)) - 1;
            box = {x0, y0, Ceil(Tame(r.x + r.w)) + 1 - x0, Ceil(Tame(r.y + r.h)) + 1 - y0};
            // Copied texel for texel: only the shown part's pixels, give or take the one the corner rounds
            // to.
            if (op.kind == DrawOp::Kind::Copy && op.exact && op.content.w > 0 && op.content.h > 0)
                box = RectIntersection(
                    box, SDL_Rect{Floor(Tame(r.x)) + op.content.x - 1, Floor(Tame(r.y)) + op.content.y - 1,
                                  op.content.w + 2, op.content.h + 2});
        }
    }
    op.bounds = RectIntersection(box, op.clip);
    if (op.bounds.w <= 0 || op.bounds.h <= 0) return;
    // The pixels surely covered, whether the drawing truncates or rounds the rectangle's corner and size.
    bool replaces = op.kind == DrawOp::Kind::Held || (op.kind == DrawOp::Kind::Fill && op.color.a == 255) ||
                    (op.kind == DrawOp::Kind::Copy && op.blend == SDL_BLENDMODE_NONE && op.color.a == 255);
    op.opaque = false;
    op.cover = {0, 0, 0, 0};
    if (replaces) {
        int x0 = Ceil(Tame(r.x)), y0 = Ceil(Tame(r.y));
        int x1 = Floor(Tame(r.x)) + Floor(Tame(r.w)), y1 = Floor(Tame(r.y)) + Floor(Tame(r.h));
        if (x1 > x0 && y1 > y0) {
            op.cover = RectIntersection({x0, y0, x1 - x0, y1 - y0}, op.clip);
            op.opaque = op.cover.w > 0 && op.cover.h > 0;
        }
    }
    ops_.push_back(op);
}

void DrawList::ReplaceFirst(std::size_t count, DrawOp op) {
    count = std::min(count, ops_.size());
    std::size_t before = ops_.size();
    Add(op);
    bool added = ops_.size() > before;
    if (added) {
        op = ops_.back();
        ops_.pop_back();
    }
    ops_.erase(ops_.begin(), ops_.begin() + static_cast<std::ptrdiff_t>(count));
    if (added) ops_.insert(ops_.begin(), op);
}

void DrawList::DropHidden() {
    // From the top down, against the largest covers met so far.
    constexpr std::size_t kCovers = 4;
    SDL_Rect covers[kCovers];
    std::size_t coverCount = 0;
    auto& hidden = flags_;
    hidden.assign(ops_.size(), 0);
    bool any = false;
    for (std::size_t i = ops_.size(); i-- > 0;) {
        const DrawOp& op = ops_[i];
        for (std::size_t c = 0; c < coverCount; ++c)
            if (RectContains(covers[c], op.bounds)) {
                hidden[i] = 1;
                any = true;
                break;
            }
        if (hidden[i] || !op.opaque) continue;
        if (coverCount < kCovers) {
            covers[coverCount++] = op.cover;
        } else {
            std::size_t smallest = 0;
            for (std::size_t c = 1; c < kCovers; ++c)
                if (Area(covers[c]) < Area(covers[smallest])) smallest = c;
            if (Area(op.cover) > Area(covers[smallest])) covers[smallest] = op.cover;
        }
    }
    if (any) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < ops_.size(); ++i)
            if (!hidden[i]) ops_[kept++] = ops_[i];
        ops_.resize(kept);
    }
    opaque_.clear();
    for (std::size_t i = 0; i < ops_.size(); ++i)
        if (ops_[i].opaque) opaque_.push_back(i);
}

std::size_t DrawList::CoveringOp(const SDL_Rect& area) const {
    for (std::size_t k = opaque_.size(); k-- > 0;)
        if (RectContains(ops_[opaque_[k]].cover, area)) return opaque_[k];
    return kNone;
}

void DrawList::Damage(const DrawList& before, const DrawList& now, DamageRegion& damage,
                      std::vector<bool>& changed, std::vector<std::size_t>& pairs) {
    const auto& old = before.ops_;
    const auto& ops = now.ops_;
    changed.assign(ops.size(), false);
    pairs.assign(ops.size(), kNone);
    // An operation paired with old one j but drawn otherwise: where either was drawn is damaged.
    auto redrawn = [&](std::size_t j, std::size_t k) {
        damage.Add(old[j].bounds);
        damage.Add(ops[k].bounds);
        changed[k] = true;
    };
    // Most frames draw the same operations in the same order as the last: those pair place by place, with no
    // search, and none has moved in the order.
    bool inOrder = old.size() == ops.size();
    for (std::size_t k = 0; inOrder && k < ops.size(); ++k)
        inOrder = old[k].owner == ops[k].owner && old[k].ordinal == ops[k].ordinal;
    if (inOrder) {
        for (std::size_t k = 0; k < ops.size(); ++k) {
            pairs[k] = k;
            if (!old[k].SameDrawing(ops[k])) redrawn(k, k);
        }
        now.GrowForInexact(damage);
        return;
    }
    auto& sorted = before.sorted_;
    sorted.clear();
    for (std::size_t j = 0; j < old.size(); ++j) sorted.push_back({{old[j].owner, old[j].ordinal}, j});
    std::sort(sorted.begin(), sorted.end());
    auto& matched = before.flags_;
    matched.assign(old.size(), 0);
    std::size_t furthest = 0;  // one past the latest old position met, in the new order
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const DrawOp& op = ops[k];
        auto key = std::make_pair(op.owner, op.ordinal);
        auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(key, std::size_t{0}));
        if (it == sorted.end() || it->first != key || matched[it->second]) {
            damage.Add(op.bounds);
            changed[k] = true;
            continue;
        }
        std::size_t j = it->second;
        matched[j] = 1;
        pairs[k] = j;
        // Drawn before something it used to be drawn after: where they overlap, the order shows.
        bool moved = j + 1 < furthest;
        if (moved || !old[j].SameDrawing(op)) redrawn(j, k);
        furthest = std::max(furthest, j + 1);
    }
    for (std::size_t j = 0; j < old.size(); ++j)
        if (!matched[j]) damage.Add(old[j].bounds);
    now.GrowForInexact(damage);
}

void DrawList::GrowForInexact(DamageRegion& region, const std::vector<char>* only) const {
    if (region.Empty()) return;
    // An inexact operation is drawn whole or not at all: one that the region cuts grows the region, which may
    // cut another.
    for (int round = 0; round < 4; ++round) {
        bool grew = false;
        for (std::size_t k = 0; k < ops_.size(); ++k) {
            if (ops_[k].exact || (only && !(*only)[k])) continue;
            bool meets = false, inside = false;
            for (const SDL_Rect& r : region.Rects()) {
                if (!RectsMeet(r, ops_[k].bounds)) continue;
                meets = true;
                if (RectContains(r, ops_[k].bounds)) inside = true;
            }
            if (meets && !inside) {
                region.Add(ops_[k].bounds);
                grew = true;
            }
        }
        if (!grew) return;
    }
    region.SetFull();
}

void SettledOps::Reset() {
    made_ = false;
    ages_.clear();
    held_.clear();
    heldCount_ = 0;
    stale_.Clear();
}

void SettledOps::SetCanvas(int width, int height) {
    canvas_ = {0, 0, width, height};
    stale_.SetCanvas(width, height);
}

namespace {

// Whether `rect` meets any of `rects`, whose union is held in `around`.
bool MeetsAny(const SDL_Rect& rect, const std::vector<SDL_Rect>& rects, const SDL_Rect& around) {
    if (!RectsMeet(rect, around)) return false;
    for (const SDL_Rect& r : rects)
        if (RectsMeet(rect, r)) return true;
    return false;
}

void AddBlocker(std::vector<SDL_Rect>& rects, SDL_Rect& around, const SDL_Rect& rect) {
    around = rects.empty() ? rect : RectUnion(around, rect);
    rects.push_back(rect);
}

}  // namespace

void SettledOps::Follow(const DrawList& before, const DrawList& now, const std::vector<bool>& changed,
                        const std::vector<std::size_t>& pairs) {
    const auto& old = before.Ops();
    const auto& ops = now.Ops();
    // Flags kept for another list than `before` (or none) carry nothing.
    bool follows = ages_.size() == old.size() && held_.size() == old.size();
    nextAges_.assign(ops.size(), 0);
    nextHeld_.assign(ops.size(), 0);
    carried_.assign(old.size(), 0);
    for (std::size_t k = 0; k < ops.size(); ++k) {
        std::size_t j = pairs[k];
        if (!follows || j == DrawList::kNone || changed[k]) continue;
        nextAges_[k] = std::min(ages_[j] + 1, settleFrames_);
        if (held_[j]) nextHeld_[k] = carried_[j] = 1;
    }
    // What the picture holds of operations changed, moved or gone is no longer in the frame.
    if (follows)
        for (std::size_t j = 0; j < old.size(); ++j)
            if (held_[j] && !carried_[j]) stale_.Add(old[j].bounds);
    // An operation still held is let go where an earlier one that is not held now meets it (it came, or left
    // the picture): the picture would put it below that one.
    blockers_.clear();
    SDL_Rect around{0, 0, 0, 0};
    heldCount_ = 0;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        if (nextHeld_[k] && MeetsAny(ops[k].bounds, blockers_, around)) {
            nextHeld_[k] = 0;
            stale_.Add(ops[k].bounds);
        }
        if (nextHeld_[k])
            ++heldCount_;
        else
            AddBlocker(blockers_, around, ops[k].bounds);
    }
    std::swap(ages_, nextAges_);
    std::swap(held_, nextHeld_);
    if (heldCount_ == 0) {
        made_ = false;  // nothing left to keep: made again whole when something settles
        stale_.Clear();
    }
}

bool SettledOps::Plan(const DrawList& now, bool look, DamageRegion& redraw) {
    const auto& ops = now.Ops();
    redraw.Clear();
    redraw.SetCanvas(canvas_.w, canvas_.h);
    if (ages_.size() != ops.size()) return false;  // not followed: nothing is known settled
    if (look) {
        // Settled: the same long enough, and over no earlier operation that is not.
        blockers_.clear();
        SDL_Rect around{0, 0, 0, 0};
        nextHeld_.assign(ops.size(), 0);
        std::size_t settled = 0;
        bool added = false;
        for (std::size_t k = 0; k < ops.size(); ++k) {
            if (ages_[k] >= settleFrames_ && !MeetsAny(ops[k].bounds, blockers_, around)) {
                nextHeld_[k] = 1;
                ++settled;
                if (!held_[k]) {
                    added = true;
                    if (made_) redraw.Add(ops[k].bounds);
                }
            } else {
                // Held ones stay settled; were one not, its pixels would go stale here.
                if (held_[k]) stale_.Add(ops[k].bounds);
                AddBlocker(blockers_, around, ops[k].bounds);
            }
        }
        if (added || !stale_.Empty()) {
            std::swap(held_, nextHeld_);
            heldCount_ = settled;
            if (!made_) {
                redraw.SetFull();
                stale_.Clear();
                made_ = heldCount_ > 0;
            }
        }
    }
    if (!made_) return false;
    for (const SDL_Rect& r : stale_.Rects()) redraw.Add(r);
    stale_.Clear();
    if (redraw.Empty()) return false;
    now.GrowForInexact(redraw, &held_);
    return true;
}

}  // namespace platform
