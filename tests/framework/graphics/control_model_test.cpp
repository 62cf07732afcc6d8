// The control model on the scripted platform: values and parameters, the host notifications
// of a user change, mouse dispatch, resizing and scales.

#include "graphics_fixture.h"

namespace gfxtest
{
namespace
{

// Counts presses before handing them to the knob base, so a test can tell whether a click reached
// the knob at all.
class TestKnob : public IKnobControlBase
{
public:
    using IKnobControlBase::IKnobControlBase;
    void Draw(IGraphics&) override {}
    void OnMouseDown(float x, float y, const IMouseMod& mod) override
    {
        ++downs;
        IKnobControlBase::OnMouseDown(x, y, mod);
    }
    int downs = 0;
};

// Drawing is stubbed out, so only the base class's stepping and gestures are exercised.
class TestSwitch : public ISwitchControlBase
{
public:
    using ISwitchControlBase::ISwitchControlBase;
    void Draw(IGraphics&) override {}
};

struct ControlModel : GraphicsFixture
{
    // The background is attached first: it lies below everything, and it is the control that
    // mouse-over lookups skip. The knob and its peer share parameter 7, so a user change on one
    // reaches the other through the delegate.
    ControlModel()
    {
        background = Attach(new ProbeControl(IRECT(0, 0, 400, 300)));
        knob = Attach(new TestKnob(IRECT(10, 10, 60, 60), 7));
        peer = Attach(new ProbeControl(IRECT(100, 10, 150, 60), 7));
        dlg.OnUIOpen(); // every control shows its parameter's value
        // Opening the editor already logged sends and resizes and left the controls dirty.
        // Clearing all three lets each test count only what it causes.
        dlg.sent.clear();
        dlg.resizes.clear();
        g->SetAllControlsClean();
    }

    ProbeControl* background;
    TestKnob* knob;
    ProbeControl* peer;
};

// The flags are positional: the first marks the left button and the second the right one, which a
// later test reads back as lastMod.R.
const IMouseMod kLeft(true);
const IMouseMod kRight(false, true);

TEST_F(ControlModel, DraggingAKnobMovesItsPeerWithOneHostNotificationPerStep)
{
    ASSERT_DOUBLE_EQ(knob->GetValue(), 0.5);
    // The press opens the only gesture, and the release closes it. Each drag step in between sends
    // its own value.
    g->OnMouseDown(30, 30, kLeft);
    g->OnMouseDrag(30, 20, 0, -10, kLeft); // 10 of 50 units at gearing 4
    // Five more units at 200 units per full travel add 0.025, so 0.55 becomes 0.575.
    g->OnMouseDrag(30, 15, 0, -5, kLeft);
    g->OnMouseUp(30, 15, kLeft);

    ASSERT_EQ(dlg.sent.size(), 2u);
    EXPECT_EQ(dlg.sent[0].paramIdx, 7);
    EXPECT_NEAR(dlg.sent[0].value, 0.55, 1e-12);
    EXPECT_NEAR(dlg.sent[1].value, 0.575, 1e-12);
    // The peer follows through the delegate, not through the knob, and is marked dirty so that it
    // redraws.
    EXPECT_NEAR(peer->GetValue(), 0.575, 1e-12);
    EXPECT_TRUE(peer->IsDirty());
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"begin 7", "end 7"}));
}

TEST_F(ControlModel, RightClickOnABoundKnobOpensTheHostMenuInstead)
{
    // At draw scale 1.5, the click at layout (30, 30) reaches the host in window units: 30 x 1.5 =
    // 45.
    g->Resize(400, 300, 1.5f);
    g->OnMouseDown(30, 30, kRight);
    g->OnMouseUp(30, 30, kRight);

    EXPECT_EQ(knob->downs, 0);
    ASSERT_EQ(dlg.hostMenus.size(), 1u);
    EXPECT_EQ(dlg.hostMenus[0].paramIdx, 7);
    EXPECT_FLOAT_EQ(dlg.hostMenus[0].x, 45.f);
    EXPECT_FLOAT_EQ(dlg.hostMenus[0].y, 45.f);
    EXPECT_TRUE(dlg.events.empty()); // no gesture either

    // A control with a negative identifier gets the right click itself.
    auto* button = Attach(new ProbeControl(IRECT(200, 10, 250, 60), -76));
    // Identifier -76 binds no parameter, so no host menu is offered and the control's own handler
    // sees the right button. hostMenus keeps the knob's single entry.
    g->OnMouseDown(220, 30, kRight);
    EXPECT_EQ(button->downs, 1);
    EXPECT_TRUE(button->lastMod.R);
    EXPECT_EQ(dlg.hostMenus.size(), 1u);
}

TEST_F(ControlModel, DisabledControlGetsMouseOverOnlyWhenAllowed)
{
    g->EnableMouseOver(true);
    peer->SetDisabled(true);
    // A disabled control is drawn at blend weight 0.25, and enabling it again restores 1.
    EXPECT_FLOAT_EQ(peer->GetBlend().mWeight, 0.25f);

    g->OnMouseOver(120, 30, IMouseMod());
    // Disabled controls are passed over for mouse-over by default.
    EXPECT_EQ(peer->overs, 0);

    peer->SetMouseOverWhenDisabled(true);
    g->OnMouseOver(121, 30, IMouseMod());
    EXPECT_EQ(peer->overs, 1);
    EXPECT_TRUE(peer->GetMouseIsOver());

    // Clicks pass through to whatever lies below.
    g->OnMouseDown(120, 30, kLeft);
    // Allowing mouse-over does not extend to clicks: the press and release go only to the
    // background.
    g->OnMouseUp(120, 30, kLeft);
    EXPECT_EQ(peer->downs, 0);
    EXPECT_EQ(background->downs, 1);

    peer->SetDisabled(false);
    EXPECT_FLOAT_EQ(peer->GetBlend().mWeight, 1.f);
}

TEST_F(ControlModel, ValueFromDelegateIsIgnoredWhileTheUserDrags)
{
    g->OnMouseDown(30, 30, kLeft);
    g->OnMouseDrag(30, 20, 0, -10, kLeft);
    // 10.0 is a plain value on parameter 7's range of 0..100, so it is 0.1 normalized. The knob
    // under the user's hand keeps its dragged 0.55, while the peer takes 0.1.
    dlg.SendParameterValueFromDelegate(7, 10.0, false);
    EXPECT_NEAR(knob->GetValue(), 0.55, 1e-12);
    EXPECT_NEAR(peer->GetValue(), 0.1, 1e-12); // the peer is not held

    g->OnMouseUp(30, 20, kLeft);
    // After the release the knob accepts values again. Here 0.2 is already normalized, and the
    // knob is marked dirty.
    dlg.SendParameterValueFromDelegate(7, 0.2, true);
    EXPECT_NEAR(knob->GetValue(), 0.2, 1e-12);
    EXPECT_TRUE(knob->IsDirty());
    EXPECT_EQ(dlg.sent.size(), 1u); // values from the delegate never go back to the host
}

TEST_F(ControlModel, DoubleClickReturnsAKnobToItsDefault)
{
    // The user path sends 0.9 to the host. The logs are cleared so that only the double click is
    // counted.
    knob->SetValueFromUserInput(0.9);
    dlg.sent.clear();
    dlg.events.clear();
    // Restores the default of 50 on 0..100, which is 0.5, as one complete gesture, and leaves no
    // control captured.
    g->OnMouseDblClick(30, 30, kLeft);
    EXPECT_DOUBLE_EQ(knob->GetValue(), 0.5);
    ASSERT_EQ(dlg.sent.size(), 1u);
    EXPECT_DOUBLE_EQ(dlg.sent[0].value, 0.5);
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"begin 7", "end 7"}));
    EXPECT_EQ(g->GetCapturedControl(), nullptr);
}

TEST_F(ControlModel, SwitchCountsADoubleClickAsAClick)
{
    // numStates 2 is passed, yet the bound switch takes its count from parameter 10: integers
    // 0..4, so 5 states a quarter apart.
    auto* sw = Attach(new TestSwitch(IRECT(200, 100, 240, 140), 10, nullptr, 2));
    EXPECT_EQ(sw->GetNumStates(), 5); // from the parameter's range 0..4
    g->OnMouseDown(210, 110, kLeft);
    g->OnMouseUp(210, 110, kLeft);
    // The double click steps the switch like a second click, each with its own begin and end. Two
    // quarter steps from 0 end on 0.5.
    g->OnMouseDblClick(210, 110, kLeft);
    g->OnMouseUp(210, 110, kLeft);
    EXPECT_DOUBLE_EQ(sw->GetValue(), 0.5);
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"begin 10", "end 10", "begin 10", "end 10"}));
}

TEST_F(ControlModel, SwitchStepsThroughItsStatesAndWraps)
{
    // Unbound switches take their state count from the constructor.
    auto* two = Attach(new TestSwitch(IRECT(200, 100, 240, 140), kNoParameter, nullptr, 2));
    auto* three = Attach(new TestSwitch(IRECT(250, 100, 290, 140), kNoParameter, nullptr, 3));
    auto* seven = Attach(new TestSwitch(IRECT(300, 100, 340, 140), kNoParameter, nullptr, 7));
    std::vector<double> twoSeen, threeSeen;
    for (int i = 0; i < 4; ++i)
    {
        // The call goes straight to the control and skips hit testing, so the coordinates don't
        // matter.
        two->OnMouseDown(0, 0, kLeft);
        twoSeen.push_back(two->GetValue());
        three->OnMouseDown(0, 0, kLeft);
        threeSeen.push_back(three->GetValue());
    }
    // With two states the value steps by 1 and wraps from 1 to 0. With three it steps by 0.5 and
    // wraps after 1.
    EXPECT_EQ(twoSeen, (std::vector<double>{1, 0, 1, 0}));
    EXPECT_EQ(threeSeen, (std::vector<double>{0.5, 1, 0, 0.5}));
    // Seven states step by 1/6. The tolerance allows for rounding in the sum of sixths, yet six
    // steps must still count as the last state, so the seventh wraps to exactly 0.
    for (int i = 0; i < 6; ++i)
        seven->OnMouseDown(0, 0, kLeft);
    EXPECT_NEAR(seven->GetValue(), 1.0, 1e-9); // the last state is reached, not skipped
    seven->OnMouseDown(0, 0, kLeft);
    EXPECT_EQ(seven->GetValue(), 0.0);
}

TEST_F(ControlModel, KnobDragRules)
{
    // Each case builds a fresh knob, so no value or gesture carries over between cases.
    struct Case
    {
        const char* what;
        int paramIdx;
        EDirection direction;
        IMouseMod mod;
        float dX, dY;
        double start, expected;
    };
    const IMouseMod shift(true, false, true);
    const IMouseMod control(true, false, false, true);
    // dY -20 over 200 units of travel adds 0.1 (0.5 to 0.6), and with shift or control held the
    // same move adds 0.01. Horizontal uses dX 40 for +0.2 and ignores dY. For parameter 10, value
    // x 4 is rounded to the nearest integer.
    const Case cases[] = {
        {"up raises", 3, kVertical, kLeft, 0, -20, 0.5, 0.6},
        {"down lowers", 3, kVertical, kLeft, 0, 20, 0.5, 0.4},
        {"shift is ten times finer", 3, kVertical, shift, 0, -20, 0.5, 0.51},
        {"control is ten times finer", 3, kVertical, control, 0, -20, 0.5, 0.51},
        {"clamped at the top", 3, kVertical, kLeft, 0, -1000, 0.5, 1.0},
        {"clamped at the bottom", 3, kVertical, kLeft, 0, 1000, 0.5, 0.0},
        {"horizontal uses dX over the width", 3, kHorizontal, kLeft, 40, -99, 0.5, 0.7},
        {"stepped snaps down", 10, kVertical, kLeft, 0, -20, 0.5, 0.5}, // 0.6 -> 2.4 -> 2
        {"stepped snaps up", 10, kVertical, kLeft, 0, -30, 0.5, 0.75},  // 0.65 -> 2.6 -> 3
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // 50 x 50 target, gearing 4: a full travel is 200 units.
        TestKnob k(IRECT(0, 0, 50, 50), c.paramIdx, c.direction, 4.0);
        // The knob lives on the stack and is never attached, so its delegate and graphics are set
        // by hand before it handles mouse events.
        k.SetDelegate(dlg);
        k.SetGraphics(g);
        k.SetValue(c.start);
        // Each case presses, drags once and releases, so every case opens and closes its own
        // gesture.
        k.OnMouseDown(0, 0, c.mod);
        k.OnMouseDrag(0, 0, c.dX, c.dY, c.mod);
        EXPECT_NEAR(k.GetValue(), c.expected, 1e-12);
        k.OnMouseUp(0, 0, c.mod);
    }
}

TEST_F(ControlModel, SteppedKnobKeepsTheUnsnappedDragValue)
{
    // Parameter 10 steps by 0.25, and each -10 move adds 0.05 at 200 units of travel.
    auto* stepped = Attach(new TestKnob(IRECT(200, 100, 250, 150), 10));
    stepped->SetValue(0.5);
    g->OnMouseDown(220, 120, kLeft);
    for (int i = 0; i < 5; ++i) // five small moves add up to one step of 0.25
        g->OnMouseDrag(220, 120, 0, -10, kLeft);
    g->OnMouseUp(220, 120, kLeft);
    // If each move were snapped, 0.55 would round back to 0.5 every time and the knob would never
    // leave it. Here the five moves sum to 0.75, which is itself a step.
    EXPECT_DOUBLE_EQ(stepped->GetValue(), 0.75);
}

TEST_F(ControlModel, KnobWheelRules)
{
    struct Case
    {
        const char* what;
        int paramIdx;
        IMouseMod mod;
        float delta;
        double start, expected;
    };
    const IMouseMod fine(false, false, true);
    // A notch is 0.01 of a continuous range, and the fine modifier makes it 0.001: -2 notches take
    // 0.5 to 0.498. Any non-zero delta moves the stepped parameter exactly one step of 0.25 in its
    // own direction, so 0.3 and -3 each move one step. Values clamp to 0..1, so 0.99 + 0.05 gives
    // 1.0.
    const Case cases[] = {
        {"one percent per notch", 3, IMouseMod(), 1.f, 0.5, 0.51},
        {"fine: a tenth of that", 3, fine, -2.f, 0.5, 0.498},
        {"clamped", 3, IMouseMod(), 5.f, 0.99, 1.0},
        {"stepped: one step up", 10, IMouseMod(), 0.3f, 0.5, 0.75},
        {"stepped: one step down", 10, IMouseMod(), -3.f, 0.5, 0.25},
        {"stepped: no delta, no change", 10, IMouseMod(), 0.f, 0.5, 0.5},
        {"stepped: stays in range", 10, IMouseMod(), 1.f, 1.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestKnob k(IRECT(0, 0, 50, 50), c.paramIdx);
        k.SetDelegate(dlg);
        k.SetGraphics(g);
        k.SetValue(c.start);
        k.OnMouseWheel(0, 0, c.mod, c.delta);
        EXPECT_NEAR(k.GetValue(), c.expected, 1e-12);
    }
}

TEST_F(ControlModel, EachWheelStepIsAGestureOfItsOwnUnlessTheKnobIsHeld)
{
    // With no button held, each wheel turn sends one value inside its own begin and end.
    g->OnMouseWheel(30, 30, IMouseMod(), 1.f);
    g->OnMouseWheel(30, 30, IMouseMod(), 1.f);
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"begin 7", "end 7", "begin 7", "end 7"}));
    EXPECT_EQ(dlg.sent.size(), 2u);

    // Turned while held down: inside the drag's gesture, which ends with the release.
    dlg.events.clear();
    g->OnMouseDown(30, 30, kLeft);
    // The wheel changes the held knob without opening a gesture of its own.
    g->OnMouseWheel(30, 30, IMouseMod(), 1.f);
    g->OnMouseUp(30, 30, kLeft);
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"begin 7", "end 7"}));

    // Over a control bound to no parameter: no gesture.
    dlg.events.clear();
    // (390, 290) hits only the background, which has no parameter.
    g->OnMouseWheel(390, 290, IMouseMod(), 1.f);
    EXPECT_TRUE(dlg.events.empty());
}

TEST_F(ControlModel, KnobHidesTheCursorWhileDraggingUnlessToldNot)
{
    // The cursor is hidden on the press itself, before any drag, and shown again on the release.
    g->OnMouseDown(30, 30, kLeft);
    EXPECT_TRUE(platform->GetCursorHidden());
    g->OnMouseUp(30, 30, kLeft);
    EXPECT_FALSE(platform->GetCursorHidden());

    // With hiding turned off, the same press leaves the cursor visible.
    knob->SetHideCursorOnDrag(false);
    g->OnMouseDown(30, 30, kLeft);
    EXPECT_FALSE(platform->GetCursorHidden());
}

TEST_F(ControlModel, UserChangesOfUnboundValuesStayInTheEditor)
{
    int actions = 0;
    // Identifier -84 binds no parameter, so its changes reach only the action function.
    auto* button = Attach(new ProbeControl(IRECT(200, 10, 250, 60), -84));
    button->SetActionFunction([&](IControl*) { ++actions; });
    button->SetValue(1.7);
    button->SetDirty(true);
    EXPECT_DOUBLE_EQ(button->GetValue(), 1.0); // clamped
    EXPECT_TRUE(dlg.sent.empty());
    // The action fires once, on SetDirty(true), and SetDirty(false) does not fire it. Nothing goes
    // to the host.
    EXPECT_EQ(actions, 1);
    button->SetDirty(false);
    EXPECT_EQ(actions, 1);
}

TEST_F(ControlModel, SetValueFromUserInputOnlyActsOnAChange)
{
    // 0.5 is already the knob's value from OnUIOpen, so nothing is sent. 0.25 differs, and it
    // reaches both the host and the peer.
    knob->SetValueFromUserInput(0.5);
    EXPECT_TRUE(dlg.sent.empty());
    knob->SetValueFromUserInput(0.25);
    ASSERT_EQ(dlg.sent.size(), 1u);
    EXPECT_NEAR(peer->GetValue(), 0.25, 1e-12);
}

TEST_F(ControlModel, SetPositionKeepsSizeAndMovesTheTarget)
{
    knob->SetTargetRECT(IRECT(20, 20, 50, 50));
    const int resizesBefore = peer->resizes;
    // The knob's bounds are (10, 10, 60, 60). x -5 is clamped to 0, so the 50 x 50 box lands at
    // (0, 100). The target moves by the same offset (-10, +90), from (20, 20) to (10, 110).
    knob->SetPosition(-5, 100);
    EXPECT_EQ(knob->GetRECT(), IRECT(0, 100, 50, 150));
    EXPECT_EQ(knob->GetTargetRECT(), IRECT(10, 110, 40, 140));
    peer->SetPosition(30, 40);
    // Moving a control calls its OnResize once.
    EXPECT_EQ(peer->resizes, resizesBefore + 1);
}

TEST_F(ControlModel, MouseOverFollowsTheControlUnderTheMouse)
{
    g->OnMouseOver(30, 30, IMouseMod());
    EXPECT_EQ(knob->GetMouseIsOver(), false) << "mouse-over handling is off by default";

    g->EnableMouseOver(true);
    g->OnMouseOver(30, 30, IMouseMod());
    // A move within the knob keeps it as the mouse-over control.
    g->OnMouseOver(31, 30, IMouseMod());
    EXPECT_TRUE(knob->GetMouseIsOver());
    g->OnMouseOver(120, 30, IMouseMod());
    EXPECT_FALSE(knob->GetMouseIsOver());
    EXPECT_EQ(peer->overs, 1);
    g->OnMouseOver(300, 200, IMouseMod()); // only the first control lies here
    // Mouse-over never takes the background, the first control. Leaving the peer therefore gives
    // it one out, gives the background no over, and leaves no mouse-over control.
    EXPECT_EQ(peer->outs, 1);
    EXPECT_EQ(background->overs, 0);
    EXPECT_EQ(g->GetMouseOverControl(), nullptr);

    g->OnMouseOver(120, 30, IMouseMod());
    g->SetMouseCursor(kHandCursor);
    // Leaving the window clears the mouse-over control and resets the cursor to the arrow,
    // whatever cursor was set last.
    g->OnMouseOut();
    EXPECT_FALSE(peer->GetMouseIsOver());
    EXPECT_EQ(g->GetMouseOverControl(), nullptr);
    EXPECT_EQ(platform->GetCursor(), kArrowCursor);
}

TEST_F(ControlModel, HiddenAndMouseIgnoringControlsAreSkipped)
{
    peer->Hide(true);
    // With the last argument false the first control counts too. The search passes over hidden
    // controls and those that ignore the mouse.
    EXPECT_EQ(g->GetMouseControl(120, 30, false), background);
    peer->Hide(false);
    peer->SetIgnoreMouse(true);
    EXPECT_EQ(g->GetMouseControl(120, 30, false), background);
    peer->SetIgnoreMouse(false);
    auto* top = Attach(new ProbeControl(IRECT(110, 20, 140, 50)));
    EXPECT_EQ(g->GetMouseControl(120, 30, false), top); // the last attached wins
}

// A rectangle takes its left and top edges and leaves its right and bottom ones to its
// neighbours. Three controls meet at (60, 60); the one searched first (the last attached)
// covers the shared edges if its own far edges are taken by mistake.
using HitTesting = GraphicsFixture;

TEST_F(HitTesting, EdgesCornersAndWhereControlsMeet)
{
    auto* back = Attach(new ProbeControl(IRECT(0, 0, 400, 300)));
    auto* right = Attach(new ProbeControl(IRECT(60, 10, 110, 60)));
    auto* below = Attach(new ProbeControl(IRECT(10, 60, 60, 110)));
    auto* left = Attach(new ProbeControl(IRECT(10, 10, 60, 60)));
    g->EnableMouseOver(true);
    struct Case
    {
        float x, y;
        IControl* expected;
    } cases[] = {
        {10.f, 10.f, left},      // top-left corner
        {59.9f, 59.9f, left},    // just inside the bottom-right corner
        {60.f, 30.f, right},     // where left and right meet
        {30.f, 60.f, below},     // where left and below meet
        {60.f, 60.f, back},      // all three meet: each leaves it to another
        {9.9f, 30.f, back},      // just left of left
        {30.f, 9.9f, back},      // just above left
        {110.f, 30.f, back},     // right's right edge
        {109.9f, 10.f, right},   // right's top-right corner, inside
        {10.f, 110.f, back},     // below's bottom edge
        {10.f, 109.9f, below},   // below's bottom-left corner, inside
        {0.f, 0.f, back},        // the window's own corner
        {399.9f, 299.9f, back},
        {400.f, 150.f, nullptr}, // outside the window
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(g->GetMouseControl(c.x, c.y, false), c.expected) << c.x << ", " << c.y;
        IControl* over = c.expected == back ? nullptr : c.expected; // mouse-over skips the first
        EXPECT_EQ(g->GetMouseControl(c.x, c.y, true), over) << c.x << ", " << c.y;
    }

    // On the shared edge x = 60 the click goes to right, whose left edge includes that line, even
    // though left was attached later and is searched first.
    g->OnMouseDown(60.f, 30.f, IMouseMod(true));
    g->OnMouseUp(60.f, 30.f, IMouseMod(true));
    EXPECT_EQ(right->downs, 1);
    EXPECT_EQ(left->downs, 0);
}

TEST_F(ControlModel, ResizeWithTheSameSizeAndScaleDoesNothing)
{
    const int resizes = peer->resizes;
    // With the same size and the same scale there is no host resize, no OnResize and nothing
    // dirty.
    g->Resize(400, 300, 1.f);
    EXPECT_TRUE(dlg.resizes.empty());
    EXPECT_EQ(peer->resizes, resizes);
    EXPECT_FALSE(peer->IsDirty());
}

TEST_F(ControlModel, ResizeClampsAndTellsEveryone)
{
    // Width 200..800 and height 100..600 in layout units, scale 0.25..2.
    dlg.SetSizeConstraints(200, 800, 100, 600);
    g->SetScaleConstraints(0.25f, 2.f);
    const int rescales = peer->rescales;
    const int resizes = peer->resizes;

    g->OnMouseDown(30, 30, kLeft); // a held control is released
    // 1000 clamps to 800, 50 to 100 and scale 3 to 2. The host is told the window size, which is
    // the layout size times the scale: 1600 x 200.
    g->Resize(1000, 50, 3.f);
    EXPECT_EQ(g->Width(), 800);
    EXPECT_EQ(g->Height(), 100);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), 2.f);
    EXPECT_EQ(g->GetCapturedControl(), nullptr);
    EXPECT_FALSE(platform->GetCursorHidden());
    ASSERT_EQ(dlg.resizes.size(), 1u);
    EXPECT_EQ(dlg.resizes[0], std::make_pair(1600, 200));
    EXPECT_EQ(dlg.GetEditorWidth(), 1600);
    EXPECT_EQ(peer->resizes, resizes + 1);
    EXPECT_EQ(peer->rescales, rescales); // bitmaps depend on the screen scale only
    EXPECT_TRUE(peer->IsDirty() && background->IsDirty());

    // The window size is the layout size times the draw scale, truncated: 800 x 0.70710677 =
    // 565.69 becomes 565, and 100 x 0.70710677 = 70.71 becomes 70.
    g->Resize(800, 100, 0.70710677f);
    EXPECT_EQ(g->WindowWidth(), 565); // truncated
    EXPECT_EQ(g->WindowHeight(), 70);
}

TEST_F(ControlModel, ScreenScaleChangeRescalesEveryControl)
{
    const int rescales = peer->rescales;
    // A screen-scale change calls OnRescale on every control and marks the controls dirty. The
    // host gets the unchanged window size again.
    g->SetScreenScale(2.f);
    EXPECT_FLOAT_EQ(g->GetScreenScale(), 2.f);
    EXPECT_EQ(peer->rescales, rescales + 1);
    EXPECT_EQ(knob->IsDirty(), true);
    ASSERT_FALSE(dlg.resizes.empty());
    EXPECT_EQ(dlg.resizes.back(), std::make_pair(400, 300)); // the same window size again
}

TEST_F(ControlModel, CornerResizerScalesTheWindowWhenDragged)
{
    g->SetScaleConstraints(0.25f, 2.f);
    auto* resizer = new ICornerResizerControl(g->GetBounds(), 20.f);
    g->AttachCornerResizer(resizer, kUIResizerScale, false);
    // Attached in the 400 x 300 bounds at size 20, the resizer sits at (381, 281, 399, 299) until
    // OnRescale makes it the full corner square.
    EXPECT_EQ(resizer->GetRECT(), IRECT(381, 281, 399, 299));
    resizer->OnRescale();
    EXPECT_EQ(resizer->GetRECT(), IRECT(380, 280, 400, 300));

    g->EnableMouseOver(true);
    // Over the resizer, the platform cursor becomes the diagonal size cursor.
    g->OnMouseOver(390, 290, IMouseMod());
    EXPECT_EQ(platform->GetCursor(), kSizeNWSECursor);

    const int rescales = peer->rescales;
    // The press at (390, 290) starts a resize, and each drag sets the scale to the window point
    // divided by this press point.
    g->OnMouseDown(390, 290, kLeft);
    EXPECT_TRUE(g->GetResizingInProcess());
    g->OnMouseDrag(468, 348, 78, 58, kLeft); // window point (468, 348): x gives 1.2, y 1.2
    // During the drag only the draw scale changes.
    EXPECT_NEAR(g->GetDrawScale(), 1.2f, 1e-6);
    EXPECT_EQ(g->Width(), 400); // the layout keeps its size
    EXPECT_EQ(peer->rescales, rescales);
    // Mouse coordinates now arrive at the new scale: the window point (600, 348) gives
    // min(600 / 390, 348 / 290).
    g->OnMouseDrag(500, 290, 32, -58, kLeft);
    EXPECT_NEAR(g->GetDrawScale(), 1.2f, 1e-6);
    // Width 20 / 1.2 layout units is 20 window pixels.
    EXPECT_NEAR(resizer->GetRECT().W(), 20.f / 1.2f, 1e-4); // same size on screen
    g->OnMouseUp(500, 290, kLeft);
    EXPECT_FALSE(g->GetResizingInProcess());
    // The release ends the resize and rescales every control once.
    EXPECT_EQ(peer->rescales, rescales + 1);

    g->OnMouseDown(395, 295, kLeft);
    // A far drag is capped at the scale limit of 2.
    g->OnMouseDrag(5000, 5000, 0, 0, kLeft);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), 2.f); // the scale limit
    g->OnMouseUp(5000, 5000, kLeft);

    g->OnMouseDblClick(395, 295, kLeft);
    // Double-clicking the resizer resets the draw scale to 1.
    EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);

    // A second resizer is refused.
    g->AttachCornerResizer(new ICornerResizerControl(g->GetBounds(), 40.f));
    // The first resizer stays in place.
    EXPECT_EQ(g->GetCornerResizer(), resizer);
}

TEST_F(ControlModel, AttachCallsTheLifecycleHooksInOrder)
{
    // Each hook appends its name, so the string records the order of the calls.
    struct Hooks : ProbeControl
    {
        using ProbeControl::ProbeControl;
        void OnInit() override { order += "init "; }
        void OnResize() override { order += "resize "; }
        void OnRescale() override { order += "rescale "; }
        void OnAttached() override { order += "attached"; }
        std::string order;
    };
    auto* hooks = new Hooks(IRECT(0, 0, 10, 10));
    g->AttachControl(hooks, 42, "group");
    EXPECT_EQ(hooks->order, "init resize rescale attached");
    // The attached control gets the graphics' delegate, and its tag and group are stored.
    EXPECT_EQ(hooks->GetDelegate(), &dlg);
    EXPECT_EQ(g->GetControlWithTag(42), hooks);
    EXPECT_STREQ(hooks->GetGroup(), "group");
}

TEST(EditorDelegate, SendsValuesOnlyWhileOpenAndRemembersTheWindow)
{
    // Builds its own delegate rather than using the fixture, so the test decides when the window
    // opens and closes.
    RecordingDelegate dlg(12);
    InitTestParams(dlg);
    int layouts = 0;
    ProbeControl* probe = nullptr;
    dlg.mMakeGraphicsFunc = [&]
    { return new IGraphics(dlg, 400, 300, 60, 1.f, std::make_unique<ScriptedPlatform>()); };
    dlg.mLayoutFunc = [&](IGraphics* g)
    {
        ++layouts;
        probe = new ProbeControl(IRECT(0, 0, 10, 10), 7);
        g->AttachControl(probe);
    };

    dlg.SendParameterValueFromDelegate(7, 30.0, false); // closed: only the hook
    ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
    // OpenWindow ran the factory, then the layout function once.
    EXPECT_EQ(layouts, 1);
    // Parameter 7 is still at its default, so the send made while closed did not change it.
    EXPECT_DOUBLE_EQ(probe->GetValue(), 0.5); // OnUIOpen sent the parameter's value
    dlg.SendParameterValueFromDelegate(7, 30.0, false);
    // While the editor is open, 30 on 0..100 reaches the control as 0.3.
    EXPECT_DOUBLE_EQ(probe->GetValue(), 0.3);

    dlg.GetUI()->SetScaleConstraints(0.25f, 2.f);
    dlg.GetUI()->Resize(300, 200, 0.75f);
    dlg.CloseWindow();
    // Closing drops the context; it was left at 300 x 200 with scale 0.75.
    EXPECT_EQ(dlg.GetUI(), nullptr);
    dlg.SendParameterValueFromDelegate(7, 10.0, false);

    dlg.OpenWindow(nullptr);
    // The new context is built with the size and scale the last one had.
    EXPECT_EQ(dlg.GetUI()->Width(), 300);
    EXPECT_EQ(dlg.GetUI()->Height(), 200);
    EXPECT_FLOAT_EQ(dlg.GetUI()->GetDrawScale(), 0.75f);
}

} // namespace
} // namespace gfxtest
