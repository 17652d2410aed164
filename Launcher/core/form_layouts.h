// The launcher's forms as data: every control with its kind, container, place in twips,
// caption, font, colour and handler. The front ends only turn these rows into their own
// widgets and route the events to the handler named in the row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace launcher {

enum class ControlKind {
    Frame,         // captioned frame that holds controls
    Panel,         // frame without border or caption
    BoxPanel,      // bordered frame without caption
    Button,
    OptionButton,  // the option buttons of one container form one group
    CheckBox,
    Label,
    LinkLabel,     // a label that is clicked, with a pointing hand over it
    DropList,      // drop-down list without typing
    ModeCombo,     // combo box with an edit field
    TextBox,
    HelpText,      // multi-line, locked, vertical scroll bar, no border, button-face colour
    TrackBar,
    Picture,       // the title picture, sized to it
};

enum class Align { Left, Centre, Right };

struct FontChoice {
    const char* family;
    double points;
    bool bold = false;
    bool underline = false;
};

inline constexpr FontChoice kDialogFont{"MS Sans Serif", 8.25};

// 0xRRGGBB, or the system's default text colour.
inline constexpr int32_t kDefaultColour = -1;
inline constexpr int32_t kTextBlue = 0x0000FF;
inline constexpr int32_t kTextGreen = 0x008000;
inline constexpr int32_t kTextOrange = 0xFF8000;
inline constexpr int32_t kTextRed = 0xFF0000;

// What a control's event does; each front end binds these to its windows.
enum class Handler {
    None,
    Play,
    ShowOptions,
    ShowHelp,
    ShowUninstall,
    Exit,
    UninstallYes,
    Hide,            // the form's No or Done
    ShowTopic,       // a help link label
    RefreshPanels,
    Option7Click,
    WindowedClick,
    ModesClick,
    SelectAllOnFocus,
    Ok,
    Cancel,
    ToggleHint,
};

struct ControlLayout {
    const char* name;
    ControlKind kind;
    const char* container;  // null: the form itself
    int left, top, width, height;
    const char* caption = "";
    FontChoice font = kDialogFont;
    int32_t colour = kDefaultColour;
    Align align = Align::Left;
    Handler handler = Handler::None;
    bool hidden = false;  // hidden at start
    const char* toolTip = nullptr;
};

// Fixed single border, or fixed dialog border; neither has a control box unless closeBox.
enum class Border { FixedSingle, FixedDialog };

struct FormLayout {
    const char* name;
    const char* caption;
    int width, height;  // client area, twips
    Border border;
    bool closeBox;  // a close button only
    bool movable;
    bool inTaskBar;
    std::span<const ControlLayout> controls;  // stacking order, back to front
};

const FormLayout& MainForm();
const FormLayout& UninstConfirmForm();
const FormLayout& TroubleForm();
const FormLayout& OptionsForm();

// The help viewer's topics: the link label, the frame it shows and the text in that frame.
struct HelpTopic {
    const char* label;
    const char* frame;
    const char* textBox;
    const char* const* text;
};
std::span<const HelpTopic> HelpTopics();

// The five hint forms, and the "?" button and frame each opens from.
enum class HintId { OpenGL, ZBuffer32, UpscaledMode, SoundSkip, WebScoreboard };
inline constexpr int kHintCount = 5;
const FormLayout& HintForm(HintId id);
struct HintButtonRow {
    HintId hint;
    const char* button;
    const char* frame;
};
std::span<const HintButtonRow> HintButtons();

// The row of a control, or null.
const ControlLayout* FindControl(const FormLayout& form, std::string_view name);

}  // namespace launcher
