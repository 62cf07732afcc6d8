/*
 * Builds and draws the panel background for edit mode or the shorter play strip from the shared
 * panel layout tables. A Panel is built in fixed steps: place the visible controls (play mode
 * moves some to their play positions), generate their legends and switch-end names, size a section
 * box around each group's controls and texts, line up the boxes' edges by row and column group,
 * then add the section titles. drawBackground paints the layers in order, and the cheeks go last
 * so they cover the panel's side edges. visibleControls and backgroundLegends run the same
 * placement and text code, so what they report matches what is painted.
 */
#include "panel_art.h"

#include "canvas.h"
#include "control_art.h"
#include "editor/panel_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace tarn_art
{

using namespace palette;
using tarn_panel::ControlKind;
using tarn_panel::PanelControl;

namespace
{

constexpr double kLegendSize = 21;
constexpr double kTitleSize = 22;
constexpr double kLineSpacing = 22;
// The header band's height. drawHeader adds a 6-unit chrome rail below it.
constexpr double kHeaderHeight = 112;
constexpr double kCheekWidth = 22;
// Used both to leave room above a section's controls and to paint the coloured band, so a title
// always lands inside its band.
constexpr double kTitleBand = 30;
constexpr double kSectionPad = 16;
constexpr int kPresetFirst = tarn_panel::kFirstPresetButtonId;

// ---- where the controls sit -------------------------------------------------------------------

const tarn_panel::PlayPosition* playPosition(int paramOrId)
{
    // Linear search of the play-position table. nullptr means the control keeps its edit-mode
    // position in play mode.
    for (const auto& p : tarn_panel::kPlayPositions)
    {
        if (p.paramOrId == paramOrId) return &p;
    }
    return nullptr;
}

bool isPullSwitch(const PanelControl& c)
{
    return c.paramOrId == tarn_panel::kLeftPullSwitchId || c.paramOrId == tarn_panel::kRightPullSwitchId;
}

// Play mode keeps the top strip's controls, the moved ones and the pull switches.
bool visibleInPlay(const PanelControl& c)
{
    // Everything above y = 150 is the top strip, which play mode keeps whole. Lamps below it are
    // never treated as moved, even when they have a play position.
    if (c.y < 150) return true;
    return isPullSwitch(c) || (c.kind != ControlKind::Lamp && playPosition(c.paramOrId));
}

struct Placed
{
    PlacedControl control;
    ControlKind kind;
};

// Controls with no bitmap, Background entries and bitmaps with no spec are skipped. Pull switches
// appear only in play mode. Each rect is the position plus the spec's frame size.
std::vector<Placed> placedControls(bool playMode)
{
    std::vector<Placed> out;
    for (const PanelControl& c : tarn_panel::kPanelControls)
    {
        if (!c.bitmap || c.kind == ControlKind::Background) continue;
        if (playMode ? !visibleInPlay(c) : isPullSwitch(c)) continue;
        const BitmapSpec* spec = findBitmap(c.bitmap);
        if (!spec) continue;
        double x = c.x, y = c.y;
        const tarn_panel::PlayPosition* moved = playPosition(c.paramOrId);
        if (playMode && moved && c.kind != ControlKind::Lamp)
        {
            x = moved->x;
            y = moved->y;
        }
        out.push_back({{spec, c.paramOrId, {x, y, x + spec->frameWidth, y + spec->frameHeight}}, c.kind});
    }
    return out;
}

const Placed* findControl(const std::vector<Placed>& controls, int paramOrId)
{
    for (const Placed& p : controls)
    {
        // The filter diagram shares its parameter with the arrangement switch.
        const bool diagram = std::strcmp(p.control.bitmap->name, "diagram.png") == 0;
        // The first match wins. The diagram is excluded so that looking up the routing parameter
        // finds the switch, not the diagram.
        if (p.control.paramOrId == paramOrId && !diagram) return &p;
    }
    return nullptr;
}

const Placed* findBitmapControl(const std::vector<Placed>& controls, const char* bitmap)
{
    for (const Placed& p : controls)
    {
        if (std::strcmp(p.control.bitmap->name, bitmap) == 0) return &p;
    }
    return nullptr;
}

double centreX(const Box& b) { return (b.left + b.right) / 2; }
double centreY(const Box& b) { return (b.top + b.bottom) / 2; }

// Legends of one row share a baseline: centres snap to the knobs' 8-unit grid.
double legendBaseline(const Box& rect)
{
    // Snaps the control's centre to the nearest multiple of 8, then sets the baseline 76 units
    // below it. A centre of 131 snaps to 128 and gives 204. A centre of 132 snaps to 136 and gives
    // 212.
    return std::floor(centreY(rect) / 8 + 0.5) * 8 + 76;
}

// ---- texts ------------------------------------------------------------------------------------

struct Label
{
    std::string text;
    double size;
    double x, baseline;
    Align align;
    Colour colour;
    double tracking;
    // Labels with a non-zero owner make that control's section box bigger. Owner 0 texts (header
    // words, titles) never change a section's size.
    int owner; // the control it belongs to, for the section boxes; 0 for none
};

struct ControlLegend
{
    int paramOrId;
    const char* line1;
    // An optional second line, set one kLineSpacing (22 units) below the first.
    const char* line2;
};

constexpr ControlLegend kEditLegends[] = {
    {2, "Tune", nullptr},       {8, "Treble", nullptr},     {7, "Bass", nullptr},
    {1, "Volume", nullptr},
    {16, "Transpose", nullptr}, {3, "Tuning", nullptr},     {13, "Wave Mix", nullptr},
    {14, "Level", nullptr},     {15, "Pan", nullptr},       {17, "Vib. Rate", nullptr},
    {18, "Vib. Depth", nullptr},
    {22, "Transpose", nullptr}, {4, "Tuning", nullptr},     {19, "Wave Mix", nullptr},
    {20, "Level", nullptr},     {21, "Pan", nullptr},       {23, "Vib. Rate", nullptr},
    {24, "Vib. Depth", nullptr},
    {28, "Transpose", nullptr}, {29, "Tuning", nullptr},    {25, "Wave Mix", nullptr},
    {26, "Level", nullptr},     {27, "Pan", nullptr},       {30, "Vib. Rate", nullptr},
    {31, "Vib. Depth", nullptr},
    {46, "Type", nullptr},      {47, "Cutoff", nullptr},    {48, "Peak", nullptr},
    {49, "Key Track", nullptr}, {50, "Intensity", nullptr},
    {51, "Attack", nullptr},    {52, "Decay", nullptr},     {53, "Sustain", nullptr},
    {54, "Release", nullptr},
    {40, "Shift 1", nullptr},   {41, "Q 1", nullptr},       {42, "Shift 2", nullptr},
    {32, "Routing", nullptr},
    {35, "VCF", nullptr},       {33, "Pre 1", nullptr},     {34, "Pre 2", nullptr},
    {36, "Raw", nullptr},
    {43, "Organ+Str", "Freq"},  {44, "Chorus", "Freq"},     {45, "Chorus", "Q"},
    {37, "Organ+Str", nullptr}, {38, "Chorus", nullptr},    {39, "Direct", nullptr},
    {5, "Attack", nullptr},     {55, "Decay", nullptr},     {56, "Sustain", nullptr},
    {57, "Release", nullptr},   {6, "KV-7700", "Sustain"},
    {9, "Mode", nullptr},       {10, "Rate", nullptr},
    {-76, "1", nullptr},        {-77, "2", nullptr},        {-78, "3", nullptr},
    {-79, "4", nullptr},        {-80, "5", nullptr},        {-81, "6", nullptr},
    {-82, "7", nullptr},        {-83, "8", nullptr},        {-84, "Tweak", nullptr},
    {58, "Destination", nullptr}, {59, "Source", nullptr},  {60, "Rate", nullptr},
    {61, "Depth", nullptr},
};

constexpr ControlLegend kPlayLegends[] = {
    {10, "Phaser", nullptr},  {1, "Volume", nullptr},    {7, "Bass", nullptr},
    {8, "Treble", nullptr},
    {-76, "1", nullptr},      {-77, "2", nullptr},       {-78, "3", nullptr},
    {-79, "4", nullptr},      {-80, "5", nullptr},       {-81, "6", nullptr},
    {-82, "7", nullptr},      {-83, "8", nullptr},       {-84, "Tweak", nullptr},
    {5, "Attack", nullptr},   {6, "KV-7700", "Sustain"},
    {3, "Bank A", nullptr},   {4, "Bank B", nullptr},    {2, "Master", nullptr},
};

// Names of a two-position switch's ends: value 1 (lever up) above, value 0 below.
struct SwitchEnds
{
    int paramOrId;
    const char* up;
    const char* down;
    // When true, both names are right-aligned 4 units left of the switch: up at 12 above its
    // centre and down at 26 below it.
    bool beside; // printed left of the switch instead of above and below it
};

constexpr SwitchEnds kSwitchEnds[] = {
    {46, "HP", "LP", false},
    {9, "Pan", "Normal", false},
    {59, "Wheel", "LFO", false},
    {32, "Serial", "Parallel", true},
};

const Colour kLegendColour = kCream;
const Colour kDimLegend = rgb(236, 226, 204, 0.7);

Label legendLabel(const char* text, double x, double baseline, Align align, int owner,
                  const Colour& colour = kLegendColour)
{
    return {text, kLegendSize, x, baseline, align, colour, 0.0, owner};
}

void addControlLegends(const std::vector<Placed>& controls, bool playMode, std::vector<Label>& out)
{
    // Play mode uses its own legend table, because some parameters print under other names there.
    const ControlLegend* begin = playMode ? std::begin(kPlayLegends) : std::begin(kEditLegends);
    const ControlLegend* end = playMode ? std::end(kPlayLegends) : std::end(kEditLegends);
    for (const ControlLegend* l = begin; l != end; ++l)
    {
        const Placed* p = findControl(controls, l->paramOrId);
        // Legends whose control is not placed in this mode are skipped quietly, so one table can
        // name controls that only some modes show.
        if (!p) continue;
        const double x = centreX(p->control.rect), baseline = legendBaseline(p->control.rect);
        out.push_back(legendLabel(l->line1, x, baseline, Align::Centre, l->paramOrId));
        if (l->line2)
            out.push_back(legendLabel(l->line2, x, baseline + kLineSpacing, Align::Centre, l->paramOrId));
    }
}

void addSwitchEnds(const std::vector<Placed>& controls, std::vector<Label>& out)
{
    for (const SwitchEnds& s : kSwitchEnds)
    {
        const Placed* p = findControl(controls, s.paramOrId);
        if (!p) continue;
        const Box& r = p->control.rect;
        if (s.beside)
        {
            out.push_back(legendLabel(s.up, r.left - 4, centreY(r) - 12, Align::Right, s.paramOrId, kDimLegend));
            out.push_back(legendLabel(s.down, r.left - 4, centreY(r) + 26, Align::Right, s.paramOrId, kDimLegend));
            continue;
        }
        // Above and below: the up name's baseline is 5 units over the switch and the down name's
        // baseline is 19 units under it, which leaves room for the text's height.
        out.push_back(legendLabel(s.up, centreX(r), r.top - 5, Align::Centre, s.paramOrId, kDimLegend));
        out.push_back(legendLabel(s.down, centreX(r), r.bottom + 19, Align::Centre, s.paramOrId, kDimLegend));
    }
}

// The velocity pair of the left column: "VCF" and "VCA" beside the knobs, "Velocity" below.
void addVelocityLabels(const std::vector<Placed>& controls, std::vector<Label>& out)
{
    const Placed* vcf = findControl(controls, 11);
    const Placed* vca = findControl(controls, 12);
    // Adds nothing unless both knobs are placed.
    if (!vcf || !vca) return;
    out.push_back(legendLabel("VCF", vcf->control.rect.right + 2, centreY(vcf->control.rect) + 7, Align::Left, 11));
    out.push_back(legendLabel("VCA", vca->control.rect.right + 2, centreY(vca->control.rect) + 7, Align::Left, 12));
    // Velocity belongs to the VCA knob (owner 12), so it makes that knob's section box bigger. It
    // is centred 14 units right of the knob and 22 below it.
    out.push_back(legendLabel("Velocity", centreX(vca->control.rect) + 14, vca->control.rect.bottom + 22,
                              Align::Centre, 12));
}

void addPullLabels(const std::vector<Placed>& controls, std::vector<Label>& out)
{
    for (int id : {tarn_panel::kLeftPullSwitchId, tarn_panel::kRightPullSwitchId})
    {
        const Placed* p = findControl(controls, id);
        if (!p) continue;
        out.push_back(legendLabel("Solo", p->control.rect.right + 5, centreY(p->control.rect) + 7,
                                  Align::Left, id));
    }
}

// The top strip: the option button's word and the vintage vibe pair.
void addHeaderLabels(const std::vector<Placed>& controls, std::vector<Label>& out)
{
    // Reads the raw layout table rather than the placed controls, so the word is centred on the
    // option menu's layout rectangle. Owner 0 keeps it out of every section box.
    for (const PanelControl& c : tarn_panel::kPanelControls)
    {
        if (c.kind != ControlKind::OptionMenu) continue;
        out.push_back(legendLabel("Options", (c.x + c.right) / 2.0, (c.y + c.bottom) / 2.0 + 7,
                                  Align::Centre, 0));
    }
    const Placed* lamp = findControl(controls, tarn_panel::kVintageVibeLampId);
    const Placed* flip = findControl(controls, tarn_panel::kVintageVibeSwitchId);
    if (lamp && flip)
    {
        // Vintage Vibe is centred in the gap between the lamp's right edge and the switch's left
        // edge, as two lines around the switch's centre.
        const double x = (lamp->control.rect.right + flip->control.rect.left) / 2;
        const double y = centreY(flip->control.rect);
        out.push_back(legendLabel("Vintage", x, y - 4, Align::Centre, 0));
        out.push_back(legendLabel("Vibe", x, y + 20, Align::Centre, 0));
    }
}

// ---- section panels ---------------------------------------------------------------------------

struct SectionSpec
{
    const char* title;
    std::vector<int> members;
    Colour accent;
    // Sections whose topRow values match share a top edge, and those whose bottomRow values match
    // share a bottom edge. MASTER (1 to 4) therefore reaches from the first row's top to the
    // fourth row's bottom.
    int topRow, bottomRow; // sections of one row share their top and bottom edges
    // Group 0 means the side is never aligned. Any other value aligns that side with every section
    // that has the same value.
    int leftGroup, rightGroup; // and sections of one column group their side edges (0: none)
};

std::vector<SectionSpec> editSections()
{
    // The preset keys' negative ids, which are also their legend owners.
    const std::vector<int> presets = {-76, -77, -78, -79, -80, -81, -82, -83, -84};
    return {
        {"MASTER", {2, 11, 12, 8, 7, 1}, kCream, 1, 4, 0, 0},
        {"BANK A", {16, 3, 13, 14, 15, 17, 18}, kCream, 1, 1, 1, 2},
        {"BANK B", {22, 4, 19, 20, 21, 23, 24}, kCream, 2, 2, 1, 2},
        {"BANK C", {28, 29, 25, 26, 27, 30, 31}, kCream, 3, 3, 1, 2},
        {"VCF", {46, 47, 48, 49, 50}, kOrange, 1, 1, 3, 0},
        {"VCF EG", {51, 52, 53, 54}, kOrange, 1, 1, 0, 4},
        {"PRE-FILTERS", {40, 41, 42, 32}, kMustard, 2, 2, 3, 0},
        {"LEVELS", {35, 33, 34, 36}, kMustard, 2, 2, 0, 4},
        {"FIXED FILTERS", {43, 44, 45}, kMustard, 3, 3, 3, 0},
        {"FILTER LEVELS", {37, 38, 39}, kMustard, 3, 3, 0, 4},
        {"VCA", {5, 55, 56, 57, 6}, kBrick, 4, 4, 1, 0},
        {"PHASER", {9, 10}, kBrick, 4, 4, 0, 2},
        {"PRESETS", presets, kOrange, 4, 4, 3, 0},
        {"MODULATOR", {58, 59, 60, 61}, kOlive, 4, 4, 0, 4},
    };
}

std::vector<SectionSpec> playSections()
{
    const std::vector<int> presets = {-76, -77, -78, -79, -80, -81, -82, -83, -84};
    return {
        {"MASTER", {10, 1, 7, 8}, kCream, 1, 1, 0, 0},
        {"PRESETS", presets, kOrange, 1, 1, 0, 0},
        {"VCA", {5, 6}, kBrick, 1, 1, 0, 0},
        {"TUNING", {tarn_panel::kLeftPullSwitchId, 3, tarn_panel::kRightPullSwitchId, 4, 2}, kCream, 1, 1, 0, 0},
    };
}

struct Section
{
    const SectionSpec* spec;
    Box box;
};

Box inkOf(const Label& l)
{
    return measureText(l.text.c_str(), l.size, l.x, l.baseline, l.align, l.tracking);
}

void grow(Box& b, const Box& o)
{
    b.left = std::min(b.left, o.left);
    b.top = std::min(b.top, o.top);
    b.right = std::max(b.right, o.right);
    b.bottom = std::max(b.bottom, o.bottom);
}

// A section holds its controls and their texts; its title band sits above the highest
// control's top with room for the knob scales.
Box sectionBox(const SectionSpec& s, const std::vector<Placed>& controls, const std::vector<Label>& labels)
{
    // The box starts inverted so that the first member's rect replaces it entirely.
    Box b{1e9, 1e9, -1e9, -1e9};
    double topCentre = 1e9;
    for (int member : s.members)
    {
        const Placed* p = findControl(controls, member);
        if (!p) continue;
        grow(b, p->control.rect);
        // Keeps the highest snapped control centre, on the same 8-unit grid that legendBaseline
        // uses.
        topCentre = std::min(topCentre, std::floor(centreY(p->control.rect) / 8 + 0.5) * 8);
        for (const Label& l : labels)
        {
            if (l.owner == member) grow(b, inkOf(l));
        }
    }
    // Checks only for the left pull switch. A section containing it gets a plain title band right
    // above the contents instead of room for knob scales.
    const bool hasPull = std::find(s.members.begin(), s.members.end(), tarn_panel::kLeftPullSwitchId) !=
                         s.members.end();
    const double clearOfBand = b.top - kTitleBand - 4;
    // Other sections take the higher of two tops: 84 above the highest snapped centre, or the band
    // plus 4 above the contents. A snapped centre of 208 with contents from y = 170 gives min(124,
    // 136) = 124.
    const double top = hasPull ? b.top - kTitleBand : std::min(topCentre - 84, clearOfBand);
    // The box gets 16 units of padding at each side and 12 below. The top already includes the
    // band.
    return {b.left - kSectionPad, top, b.right + kSectionPad, b.bottom + 12};
}

std::vector<Section> layoutSections(const std::vector<SectionSpec>& specs, const std::vector<Placed>& controls,
                                    const std::vector<Label>& labels)
{
    std::vector<Section> sections;
    // Boxes are sized first, and only then lined up. Each Section keeps a pointer into specs, so
    // specs must outlive the returned sections.
    for (const SectionSpec& s : specs) sections.push_back({&s, sectionBox(s, controls, labels)});
    // Align edges: rows share top and bottom, column groups their sides.
    for (Section& a : sections)
    {
        for (const Section& b : sections)
        {
            // Edges only ever grow, by taking the min or max over a shared row or group. Reading
            // boxes that were already widened earlier in the loop gives the same result.
            if (b.spec->topRow == a.spec->topRow) a.box.top = std::min(a.box.top, b.box.top);
            if (b.spec->bottomRow == a.spec->bottomRow) a.box.bottom = std::max(a.box.bottom, b.box.bottom);
            if (a.spec->leftGroup && b.spec->leftGroup == a.spec->leftGroup)
                a.box.left = std::min(a.box.left, b.box.left);
            if (a.spec->rightGroup && b.spec->rightGroup == a.spec->rightGroup)
                a.box.right = std::max(a.box.right, b.box.right);
        }
    }
    return sections;
}

Label titleLabel(const Section& s)
{
    // The title is placed inside the band: 14 in from the left, baseline 23 below the top, in dark
    // ink on the accent colour. Owner 0 keeps it from affecting layout.
    return {s.spec->title, kTitleSize, s.box.left + 14, s.box.top + 23, Align::Left, kInk, 2.0, 0};
}

struct Panel
{
    std::vector<Placed> controls;
    std::vector<Label> labels;
    std::vector<Section> sections;
};

Panel buildPanel(bool playMode)
{
    Panel panel;
    panel.controls = placedControls(playMode);
    // Labels must all exist before layoutSections, because section boxes grow to cover the ink of
    // the labels they own.
    addControlLegends(panel.controls, playMode, panel.labels);
    addSwitchEnds(panel.controls, panel.labels);
    addHeaderLabels(panel.controls, panel.labels);
    if (playMode)
        addPullLabels(panel.controls, panel.labels);
    else
        addVelocityLabels(panel.controls, panel.labels);
    // Static so the SectionSpec pointers stored in the returned sections stay valid after this
    // function returns.
    static const std::vector<SectionSpec> edit = editSections();
    static const std::vector<SectionSpec> play = playSections();
    panel.sections = layoutSections(playMode ? play : edit, panel.controls, panel.labels);
    // Titles are added after layout, so they are drawn and reported but do not move any edge.
    for (const Section& s : panel.sections) panel.labels.push_back(titleLabel(s));
    return panel;
}

// ---- drawing ----------------------------------------------------------------------------------

// A small deterministic generator for grain and brushing, so every build draws the same panel.
struct Grain
{
    unsigned state = 0x2545F491u;
    double next()
    {
        // A linear congruential step. Unsigned arithmetic wraps modulo 2³², so the overflow is
        // well defined.
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits and divides the top 24 bits by 2²⁴, giving a value in [0, 1).
        return (state >> 8) / 16777216.0;
    }
};

void drawBase(cairo_t* cr, double w, double h)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, kPanel.r * 1.1, kPanel.g * 1.1, kPanel.b * 1.1);
    cairo_pattern_add_color_stop_rgb(p, 1, kPanel.r * 0.8, kPanel.g * 0.8, kPanel.b * 0.8);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Brushed metal: faint horizontal strokes.
    Grain g;
    cairo_set_line_width(cr, 0.6);
    for (int i = 0; i < 500; ++i)
    {
        // Each of the 500 strokes takes four draws: y, x, length 80 to 480, and opacity. Strokes
        // may run past the right edge.
        const double y = g.next() * h, x = g.next() * w, len = 80 + g.next() * 400;
        cairo_set_source_rgba(cr, 1, 1, 1, 0.015 + 0.02 * g.next());
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + len, y);
        cairo_stroke(cr);
    }
}

// Walnut end cheeks: a warm gradient with wavy grain lines.
void drawCheek(cairo_t* cr, double x, double w, double h, unsigned seed)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(x, 0, x + w, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.30, 0.18, 0.10);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.45, 0.28, 0.16);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.26, 0.15, 0.08);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, x, 0, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Each cheek gets its own seed, so the two cheeks have different grain.
    Grain g;
    g.state = seed;
    cairo_save(cr);
    cairo_rectangle(cr, x, 0, w, h);
    // Clipped so the wavy grain lines never spill onto the panel. restore later removes the clip.
    cairo_clip(cr);
    for (int line = 0; line < 14; ++line)
    {
        const double base = x + g.next() * w, amp = 1 + g.next() * 2.5, period = 60 + g.next() * 160;
        cairo_set_line_width(cr, 0.5 + g.next() * 1.2);
        cairo_set_source_rgba(cr, 0.12, 0.06, 0.02, 0.25 + 0.3 * g.next());
        cairo_move_to(cr, base, 0);
        // A sine wave sampled every 8 units. The line index shifts its phase, so lines that share
        // a period still differ.
        for (double y = 0; y <= h; y += 8) cairo_line_to(cr, base + amp * std::sin(y / period * 2 * M_PI + line), y);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    // Edge shading where the wood meets the panel.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    // x < 1 picks the left cheek and shades its right edge. The right cheek is shaded on its left
    // edge, so the shade always falls where the wood meets the panel.
    cairo_rectangle(cr, x < 1 ? x + w - 2 : x, 0, 2, h);
    cairo_fill(cr);
}

void drawRecess(cairo_t* cr, double x0, double y0, double x1, double y1, double radius)
{
    setColour(cr, rgb(10, 11, 11));
    roundedRect(cr, x0, y0, x1 - x0, y1 - y0, radius);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_set_line_width(cr, 2);
    roundedRect(cr, x0 + 1, y0 + 1, x1 - x0 - 2, y1 - y0 - 2, radius);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_set_line_width(cr, 1);
    // A faint light line half a unit below the bottom edge, kept clear of the rounded corners,
    // gives a lit lower lip.
    cairo_move_to(cr, x0 + radius, y1 + 0.5);
    cairo_line_to(cr, x1 - radius, y1 + 0.5);
    cairo_stroke(cr);
}

void drawHeader(cairo_t* cr, double w)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, kHeaderHeight);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.09, 0.085, 0.08);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.13, 0.12, 0.11);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, w, kHeaderHeight);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // A chrome rail under the header.
    cairo_pattern_t* rail = cairo_pattern_create_linear(0, kHeaderHeight, 0, kHeaderHeight + 6);
    cairo_pattern_add_color_stop_rgb(rail, 0, 0.85, 0.84, 0.8);
    cairo_pattern_add_color_stop_rgb(rail, 1, 0.35, 0.34, 0.32);
    cairo_set_source(cr, rail);
    cairo_rectangle(cr, 0, kHeaderHeight, w, 6);
    cairo_fill(cr);
    cairo_pattern_destroy(rail);

    drawText(cr, "TARN", 64, 56, 100, Align::Left, kCream, 14);
    drawText(cr, "POLYPHONIC ENSEMBLE SYNTHESIZER", 20, 290, 100, Align::Left, kOrange, 3);
    // Three seventies stripes run from the lettering to the version label.
    const Colour stripes[] = {kOrange, kMustard, kBrick};
    for (int i = 0; i < 3; ++i)
    {
        setColour(cr, stripes[i]);
        // Three 5-unit stripes, 9 units apart, at y = 58, 67 and 76, each 660 units long from x =
        // 290.
        cairo_rectangle(cr, 290, 58 + i * 9, 660, 5);
        cairo_fill(cr);
    }

    // Program number and name windows, and the option button under its invisible control.
    drawRecess(cr, tarn_panel::kPresetNameBoxLeft, 60, tarn_panel::kPresetNameBoxRight, 100, 5);
    for (const PanelControl& c : tarn_panel::kPanelControls)
    {
        // Preset menus get a recess. The option menu gets a raised, shaded button drawn 2 units
        // narrower and 1 shorter than its rectangle.
        if (c.kind == ControlKind::PresetMenu) drawRecess(cr, c.x, c.y, c.right, c.bottom, 5);
        if (c.kind == ControlKind::OptionMenu)
        {
            cairo_pattern_t* b = cairo_pattern_create_linear(0, c.y, 0, c.bottom);
            cairo_pattern_add_color_stop_rgb(b, 0, 0.30, 0.285, 0.27);
            cairo_pattern_add_color_stop_rgb(b, 1, 0.14, 0.133, 0.126);
            cairo_set_source(cr, b);
            roundedRect(cr, c.x, c.y, c.right - c.x - 2, c.bottom - c.y - 1, 6);
            cairo_fill(cr);
            cairo_pattern_destroy(b);
        }
    }
}

void drawSection(cairo_t* cr, const Section& s)
{
    const Box& b = s.box;
    const double w = b.right - b.left, h = b.bottom - b.top;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    // The shadow is the same rounded rectangle shifted 2 right and 4 down, drawn before the body
    // so only its edge shows.
    roundedRect(cr, b.left + 2, b.top + 4, w, h, 10);
    cairo_fill(cr);
    setColour(cr, kSection);
    roundedRect(cr, b.left, b.top, w, h, 10);
    cairo_fill(cr);
    cairo_save(cr);
    roundedRect(cr, b.left, b.top, w, h, 10);
    // Clipping to the rounded outline gives the square band rounded top corners. restore comes
    // before the outline stroke.
    cairo_clip(cr);
    const Colour& a = s.spec->accent;
    cairo_pattern_t* band = cairo_pattern_create_linear(0, b.top, 0, b.top + kTitleBand);
    cairo_pattern_add_color_stop_rgb(band, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(band, 1, a.r * 0.85, a.g * 0.85, a.b * 0.85);
    cairo_set_source(cr, band);
    cairo_rectangle(cr, b.left, b.top, w, kTitleBand);
    cairo_fill(cr);
    cairo_pattern_destroy(band);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
    cairo_set_line_width(cr, 1);
    roundedRect(cr, b.left + 0.5, b.top + 0.5, w - 1, h - 1, 10);
    cairo_stroke(cr);
}

bool isBipolar(int param)
{
    // Knobs listed here get a long centre mark at the dial's midpoint, as well as the two end
    // marks.
    switch (param)
    {
    case 2: case 3: case 4: case 29:      // tunings
    case 7: case 8:                       // bass, treble
    case 15: case 21: case 27:            // pans
    case 13: case 19: case 25:            // wave mixes
    case 16: case 22: case 28:            // transposes
    case 40: case 42:                     // pre-filter shifts
        return true;
    default: return false;
    }
}

// Eleven marks around a knob; the ends, and the centre of a bipolar knob, are longer.
void drawScale(cairo_t* cr, const PlacedControl& knob)
{
    const Box& r = knob.rect;
    const KnobDial dial = knobDial(r.right - r.left);
    const double cx = centreX(r), cy = centreY(r);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Marks are placed at values 0, 0.1 … 1 with knobAngle, so they line up with the knob
    // pointer's frames. Major marks start 2 units inside tickInner and minor marks 1 unit outside
    // it, and all end at tickOuter.
    for (int i = 0; i <= 10; ++i)
    {
        const double a = knobAngle(i / 10.0);
        const bool major = i == 0 || i == 10 || (i == 5 && isBipolar(knob.paramOrId));
        const double inner = major ? dial.tickInner - 2 : dial.tickInner + 1;
        cairo_set_line_width(cr, major ? 2.6 : 1.8);
        setColour(cr, rgb(236, 226, 204, major ? 0.9 : 0.6));
        cairo_move_to(cr, cx + std::cos(a) * inner, cy + std::sin(a) * inner);
        cairo_line_to(cr, cx + std::cos(a) * dial.tickOuter, cy + std::sin(a) * dial.tickOuter);
        cairo_stroke(cr);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void drawLabel(cairo_t* cr, const Label& l)
{
    drawText(cr, l.text.c_str(), l.size, l.x, l.baseline, l.align, l.colour, l.tracking);
}

} // namespace

// Uses the same placement as the background, so controls sit over their printed scales and
// legends.
std::vector<PlacedControl> visibleControls(bool playMode)
{
    std::vector<PlacedControl> out;
    for (const Placed& p : placedControls(playMode)) out.push_back(p.control);
    return out;
}

std::vector<Legend> backgroundLegends(bool playMode)
{
    std::vector<Legend> out;
    // Each entry holds the text, size and measured ink box. Section titles, added last in
    // buildPanel, are included.
    for (const Label& l : buildPanel(playMode).labels) out.push_back({l.text, l.size, inkOf(l)});
    return out;
}

void drawBackground(cairo_t* cr, bool playMode)
{
    const double w = tarn_panel::kPanelWidth;
    // Play mode draws only the strip's height at the full panel width.
    const double h = playMode ? tarn_panel::kPlayStripHeight : tarn_panel::kPanelHeight;
    const Panel panel = buildPanel(playMode);
    drawBase(cr, w, h);
    drawHeader(cr, w);
    for (const Section& s : panel.sections) drawSection(cr, s);
    if (const Placed* diagram = findBitmapControl(panel.controls, "diagram.png"))
    {
        const Box& r = diagram->control.rect;
        // The diagram's recess is 6 units larger than the diagram on every side. It is drawn only
        // when the diagram fits within the drawn height.
        if (r.bottom <= h) drawRecess(cr, r.left - 6, r.top - 6, r.right + 6, r.bottom + 6, 10);
    }
    for (const Placed& p : panel.controls)
    {
        // Scales are printed only for Knob controls whose bitmap name starts with knob, so they
        // come after the sections and under the labels.
        if (p.kind == ControlKind::Knob && std::strncmp(p.control.bitmap->name, "knob", 4) == 0)
            drawScale(cr, p.control);
    }
    for (const Label& l : panel.labels) drawLabel(cr, l);
    // The cheeks are drawn last, over anything reaching into the outer 22 units on each side.
    drawCheek(cr, 0, kCheekWidth, h, 0x1234567u);
    drawCheek(cr, w - kCheekWidth, kCheekWidth, h, 0x7654321u);
}

} // namespace tarn_art
