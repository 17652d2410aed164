/*
 * Holds every launcher form as constant tables of control rows and hands them out by reference.
 * Each form's rows live in a file-local array, listed back to front, and a function-local static
 * FormLayout spans that array; the static is built on the first call and lasts for the program.
 * Help topics and hint buttons are side tables that tie controls of the help and options forms
 * together by name. Those names must stay in step with the rows for FindControl lookups to
 * succeed. HintForm indexes its table by the numeric value of HintId.
 */
#include "form_layouts.h"

#include <iterator>

#include "help_texts.h"

namespace launcher {
namespace {

using K = ControlKind;
using H = Handler;

// These fonts are shared by the rows. The third field is bold and the fourth underline, so
// kLinkFont is the only underlined one.
constexpr FontChoice kTrebuchet975Bold{"Trebuchet MS", 9.75, true};
constexpr FontChoice kTrebuchet9{"Trebuchet MS", 9};
constexpr FontChoice kTrebuchet9Bold{"Trebuchet MS", 9, true};
constexpr FontChoice kTrebuchet825{"Trebuchet MS", 8.25};
constexpr FontChoice kTrebuchet675{"Trebuchet MS", 6.75};
constexpr FontChoice kHintButtonFont{"MS Sans Serif", 8.25, true};
constexpr FontChoice kHelpFrameFont{"MS Sans Serif", 12, true};
constexpr FontChoice kLinkFont{"Trebuchet MS", 9.75, true, true};

// The five buttons step down by 480 twips and are each 495 high, so neighbours overlap by 15. The
// last ends at 6120 + 495 = 6615, the form's height. The logo fills the space above them and ends
// at 75 + 4065 = 4140.
const ControlLayout kMain[] = {
    {"Logo", K::Picture, nullptr, 75, 75, 5130, 4065},
    {"QVbutt", K::Button, nullptr, 0, 4200, 5175, 495, "Play Vexmoor: Tessaral", kTrebuchet975Bold,
     kDefaultColour, Align::Centre, H::Play},
    {"Setupbutt", K::Button, nullptr, 0, 4680, 5175, 495, "Options", kTrebuchet975Bold, kDefaultColour,
     Align::Centre, H::ShowOptions},
    {"Command3", K::Button, nullptr, 0, 5160, 5175, 495, "Help / Troubleshooting / FAQ", kTrebuchet975Bold,
     kDefaultColour, Align::Centre, H::ShowHelp},
    {"Command1", K::Button, nullptr, 0, 5640, 5175, 495, "Uninstall Tessaral", kTrebuchet975Bold,
     kDefaultColour, Align::Centre, H::ShowUninstall},
    {"Command2", K::Button, nullptr, 0, 6120, 5175, 495, "Exit", kTrebuchet975Bold, kDefaultColour,
     Align::Centre, H::Exit},
};

// Yes goes to UninstallYes, while No only hides the form through Hide.
const ControlLayout kUninstConfirm[] = {
    {"Label1", K::Label, nullptr, 120, 120, 3495, 495, "Are you sure you want to uninstall Vexmoor TESSARAL?",
     kDialogFont, kDefaultColour, Align::Centre},
    {"Command1", K::Button, nullptr, 480, 720, 975, 375, "Yes", kDialogFont, kDefaultColour, Align::Centre,
     H::UninstallYes},
    {"Command2", K::Button, nullptr, 2040, 720, 975, 375, "No", kDialogFont, kDefaultColour, Align::Centre,
     H::Hide},
};

// The five help frames share one place (120, 120, 5055 × 6015), and all but RunningFrame start
// hidden, so RunningFrame is the one seen at start. Each frame holds one HelpText box. The link
// labels and Done share a right edge: 6000 + 1935, 6600 + 1335, 5280 + 2655 and 6720 + 1215 all
// give 7935.
const ControlLayout kTrouble[] = {
    {"RunningFrame", K::Frame, nullptr, 120, 120, 5055, 6015, "Running the Game", kHelpFrameFont},
    {"Text1", K::HelpText, "RunningFrame", 120, 600, 4815, 5295},
    {"QCRFrame", K::Frame, nullptr, 120, 120, 5055, 6015, "Running the Game - The QCR room", kHelpFrameFont,
     kDefaultColour, Align::Left, H::None, true},
    {"Text2", K::HelpText, "QCRFrame", 120, 600, 4815, 5295},
    {"OptionsFrame", K::Frame, nullptr, 120, 120, 5055, 6015, "Options", kHelpFrameFont, kDefaultColour,
     Align::Left, H::None, true},
    {"Text4", K::HelpText, "OptionsFrame", 120, 480, 4815, 5415},
    {"SimFrame", K::Frame, nullptr, 120, 120, 5055, 6015, "Simulator / Web scoreboard", kHelpFrameFont,
     kDefaultColour, Align::Left, H::None, true},
    {"SimText", K::HelpText, "SimFrame", 120, 480, 4815, 5415},
    {"TroubleFrame", K::Frame, nullptr, 120, 120, 5055, 6015, "Troubleshooting", kHelpFrameFont,
     kDefaultColour, Align::Left, H::None, true},
    {"Text5", K::HelpText, "TroubleFrame", 120, 480, 4815, 5295},
    {"RunningLabel", K::LinkLabel, nullptr, 6000, 240, 1935, 255, "Running the Game", kLinkFont, kTextBlue,
     Align::Right, H::ShowTopic},
    {"QCRLabel", K::LinkLabel, nullptr, 6600, 600, 1335, 255, "The QCR room", kLinkFont, kTextBlue, Align::Right,
     H::ShowTopic},
    {"Options", K::LinkLabel, nullptr, 6120, 960, 1815, 255, "Options", kLinkFont, kTextBlue, Align::Right,
     H::ShowTopic},
    {"SimLabel", K::LinkLabel, nullptr, 5280, 1320, 2655, 255, "Simulator / Web Scoreboard", kLinkFont, kTextBlue,
     Align::Right, H::ShowTopic},
    {"TroubleLabel", K::LinkLabel, nullptr, 6000, 1680, 1935, 255, "Troubleshooting", kLinkFont, kTextBlue,
     Align::Right, H::ShowTopic},
    {"Command1", K::Button, nullptr, 6720, 5520, 1215, 615, "Done", kDialogFont, kDefaultColour, Align::Centre,
     H::Hide},
};

// Each row joins a link label of kTrouble to the frame and HelpText box it names there, and points
// at the help string for that box. The three names must match rows of kTrouble exactly, and each
// text box must sit in its frame.
const HelpTopic kTopics[] = {
    {"RunningLabel", "RunningFrame", "Text1", &kHelpRunning},
    {"QCRLabel", "QCRFrame", "Text2", &kHelpQcrRoom},
    {"Options", "OptionsFrame", "Text4", &kHelpOptions},
    {"SimLabel", "SimFrame", "SimText", &kHelpSimulator},
    {"TroubleLabel", "TroubleFrame", "Text5", &kHelpTroubleshooting},
};

// Form-level frames back to front: Frame5 lies behind everything, the size panels in
// front, so the OpenGL panel covers the z-buffer panel whenever it is shown.
const ControlLayout kOptions[] = {
    {"Frame5", K::BoxPanel, nullptr, 120, 600, 4815, 2055},
    {"Frame2", K::Panel, nullptr, 3120, 840, 1575, 1095, "", kDialogFont, kDefaultColour, Align::Left, H::None,
     true},
    {"Option4", K::OptionButton, "Frame2", 360, 120, 1215, 270, "640 x 480", kTrebuchet9, kTextBlue},
    {"Option5", K::OptionButton, "Frame2", 360, 480, 1215, 270, "800 x 600", kTrebuchet9, kTextGreen},
    {"Option6", K::OptionButton, "Frame2", 360, 840, 1335, 270, "1024 x 768", kTrebuchet9, kTextRed},
    {"Command1", K::Button, nullptr, 120, 7560, 1335, 495, "OK", kTrebuchet825, kDefaultColour, Align::Centre,
     H::Ok},
    {"Command2", K::Button, nullptr, 3570, 7560, 1335, 495, "Cancel", kTrebuchet825, kDefaultColour,
     Align::Centre, H::Cancel},
    {"Frame3", K::Frame, nullptr, 120, 2760, 4815, 2535, "Viewing Distances", kTrebuchet975Bold},
    {"Check1", K::CheckBox, "Frame3", 240, 360, 3495, 270, "Increased fighter visibility distance",
     kTrebuchet9},
    {"Label5(8)", K::Label, "Frame3", 720, 810, 2100, 270, "Capships render distance", kTrebuchet9},
    {"Label5(6)", K::Label, "Frame3", 3000, 840, 885, 225, "(in thousands)", kTrebuchet675},
    {"Slider2", K::TrackBar, "Frame3", 240, 1080, 4215, 270},
    {"Label5(0)", K::Label, "Frame3", 300, 1350, 495, 255, "25", kTrebuchet825, kTextBlue},
    {"Label5(2)", K::Label, "Frame3", 945, 1350, 495, 255, "50", kTrebuchet825, kTextBlue},
    {"Label5(3)", K::Label, "Frame3", 1620, 1350, 495, 255, "75", kTrebuchet825, kTextGreen},
    {"Label5(4)", K::Label, "Frame3", 2220, 1350, 495, 255, "100", kTrebuchet825, kTextGreen},
    {"Label5(5)", K::Label, "Frame3", 2895, 1350, 495, 255, "250", kTrebuchet825, kTextOrange},
    {"Label5(7)", K::Label, "Frame3", 3510, 1350, 495, 255, "500", kTrebuchet825, kTextOrange},
    {"Label5(1)", K::Label, "Frame3", 4095, 1350, 495, 255, "1000", kTrebuchet825, kTextRed, Align::Centre},
    {"Label1", K::Label, "Frame3", 1680, 1680, 1425, 270, "Asteroids viewing", kTrebuchet9},
    {"Slider1", K::TrackBar, "Frame3", 240, 1905, 4245, 270},
    {"Label2", K::Label, "Frame3", 270, 2100, 375, 255, "Low", kTrebuchet825, kTextBlue},
    {"Label3", K::Label, "Frame3", 4110, 2130, 495, 255, "High", kTrebuchet825, kTextRed},
    {"Frame4", K::Frame, nullptr, 120, 5400, 4785, 765, "Movies", kTrebuchet975Bold},
    {"Check2", K::CheckBox, "Frame4", 270, 330, 3555, 255, "Fix movie skipping", kTrebuchet9},
    {"ButtonHintSoundSkip", K::Button, "Frame4", 4080, 240, 375, 375, "?", kHintButtonFont, kDefaultColour,
     Align::Centre, H::ToggleHint},
    {"FrameWebscore", K::Frame, nullptr, 120, 6240, 4785, 1245, "Web scoreboard", kTrebuchet975Bold},
    {"CheckEnableWebScore", K::CheckBox, "FrameWebscore", 270, 330, 3555, 255,
     "Send sim missions scores to the QCR", kTrebuchet9},
    {"Label6", K::Label, "FrameWebscore", 525, 750, 1935, 255, "Forum name:"},
    {"TextBoxQCRlogon", K::TextBox, "FrameWebscore", 2040, 720, 2415, 285, "", kDialogFont, kDefaultColour,
     Align::Left, H::None, false, "Your user name on the Tessaral community forum"},
    {"ButtonShowScoreboardHelp", K::Button, "FrameWebscore", 4080, 240, 375, 375, "?", kHintButtonFont,
     kDefaultColour, Align::Centre, H::ToggleHint},
    {"FrameDXoptions", K::Panel, nullptr, 240, 720, 2415, 1095},
    {"Option2", K::OptionButton, "FrameDXoptions", 120, 240, 1635, 255, "16 bits Z-buffer", kTrebuchet9,
     kDefaultColour, Align::Left, H::RefreshPanels},
    {"Option7", K::OptionButton, "FrameDXoptions", 120, 600, 1740, 345, "32 bits Z-buffer", kTrebuchet9,
     kDefaultColour, Align::Left, H::Option7Click},
    {"ButtonHint32bits", K::Button, "FrameDXoptions", 1800, 550, 375, 375, "?", kHintButtonFont,
     kDefaultColour, Align::Centre, H::ToggleHint},
    {"Frame1", K::Frame, nullptr, 120, 0, 4815, 795, "Rendering mode", kTrebuchet975Bold},
    {"OptionOpenGL", K::OptionButton, "Frame1", 240, 360, 2415, 255, "Open GL (recommended)", kTrebuchet9,
     kDefaultColour, Align::Left, H::RefreshPanels},
    {"OptionDirectX", K::OptionButton, "Frame1", 3240, 360, 975, 255, "DirectX", kTrebuchet9, kDefaultColour,
     Align::Left, H::RefreshPanels},
    {"ButtonHintOpenGL", K::Button, "Frame1", 2640, 270, 375, 375, "?", kHintButtonFont, kDefaultColour,
     Align::Centre, H::ToggleHint},
    {"FrameOpenGLoptions", K::Panel, nullptr, 240, 840, 2775, 1785},
    {"Label5(9)", K::Label, "FrameOpenGLoptions", 120, 0, 1260, 270, "Max anisotropy", kTrebuchet9},
    {"maxAnisotropy", K::DropList, "FrameOpenGLoptions", 1560, 0, 735, 315},
    {"Label5(12)", K::Label, "FrameOpenGLoptions", 120, 360, 390, 270, "FSAA", kTrebuchet9},
    {"FSAA", K::DropList, "FrameOpenGLoptions", 1560, 360, 735, 315},
    {"CheckWindowed", K::CheckBox, "FrameOpenGLoptions", 120, 720, 1695, 270, "Windowed mode", kTrebuchet9,
     kDefaultColour, Align::Left, H::WindowedClick},
    {"CheckUpscaledMode", K::CheckBox, "FrameOpenGLoptions", 120, 1080, 2655, 255, "Upscaled menus mode",
     kTrebuchet9, kDefaultColour, Align::Left, H::RefreshPanels},
    {"CheckStarBox", K::CheckBox, "FrameOpenGLoptions", 120, 1440, 1935, 195, "Enhanced starfields",
     kTrebuchet9},
    {"ButtonHintUpscaledMode", K::Button, "FrameOpenGLoptions", 2400, 990, 375, 375, "?", kHintButtonFont,
     kDefaultColour, Align::Centre, H::ToggleHint},
    {"FrameCustomRes", K::Panel, nullptr, 3000, 840, 1815, 1355},
    {"Label4", K::Label, "FrameCustomRes", 120, 0, 1575, 255, "Screen resolution", kTrebuchet9Bold},
    {"Label5(10)", K::Label, "FrameCustomRes", 120, 360, 480, 270, "Width", kTrebuchet9},
    {"xRes", K::TextBox, "FrameCustomRes", 1080, 360, 615, 285, "640", kDialogFont, kDefaultColour,
     Align::Right, H::SelectAllOnFocus},
    {"Label5(11)", K::Label, "FrameCustomRes", 120, 705, 540, 270, "Height", kTrebuchet9},
    {"yRes", K::TextBox, "FrameCustomRes", 1080, 705, 615, 285, "480", kDialogFont, kDefaultColour,
     Align::Right, H::SelectAllOnFocus},
    {"lstModes", K::ModeCombo, "FrameCustomRes", 120, 1035, 1575, 315, "", kDialogFont, kDefaultColour,
     Align::Left, H::ModesClick},
};

// Hint forms contain only labels whose captions carry the text. Here the second label ends at 1320
// + 495 = 1815, under the form's 1890.
const ControlLayout kHintOpenGL[] = {
    {"Label4", K::Label, nullptr, 120, 120, 4575, 975,
     "This special mode uses a new graphics library written for the Qorvane engine by Tovelund. "
     "It re-implements every effect of the Glide library, scales the art to almost any "
     "resolution and improves the visuals on modern hardware.",
     kDialogFont, kTextBlue},
    {"Label1", K::Label, nullptr, 120, 1320, 4575, 495,
     "Since the art is scaled, menus and briefing screens keep the proportions of the 640x480 art.",
     kDialogFont, kTextBlue},
};
// The explanation is blue and the warning red. The warning ends at 840 + 255 = 1095, within the
// 1185-high form.
const ControlLayout kHint32bits[] = {
    {"LabelZbuffer", K::Label, nullptr, 120, 120, 4455, 735,
     "This special mode is a patch by Dravik that makes DirectX use a 32-bit z-buffer, "
     "which reduces polygon clipping at far distances.",
     kDialogFont, kTextBlue},
    {"LabelZbufferWarning", K::Label, nullptr, 120, 840, 4335, 255, "(Does not work on all configurations)",
     kDialogFont, kTextRed},
};
// A single label, named Label4 as in several other forms, so a lookup by name has to go through
// this form.
const ControlLayout kHintUpscaledMode[] = {
    {"Label4", K::Label, nullptr, 120, 120, 4575, 975,
     "Upscaling lets the game run at almost any resolution by scaling the 640x480 art up to "
     "it. The game keeps the proportions it was made for and still draws the 3D part at "
     "the high resolution.",
     kDialogFont, kTextBlue},
};
// The first label explains the patch, and the second its cost and the other remedy. Together they
// reach 840 + 855 = 1695 of the 1860 height.
const ControlLayout kHintSoundSkip[] = {
    {"Label4", K::Label, nullptr, 120, 120, 4575, 615,
     "Checking this box turns on the movie-skip patch, which fixes a problem of VRX/DM "
     "that made the movies skip frames.",
     kDialogFont, kTextBlue},
    {"Label1", K::Label, nullptr, 120, 840, 4575, 855,
     "Use it only on a very powerful computer, as it may cost performance. The other way "
     "is to switch off DirectX's sound acceleration (see the FAQ).",
     kDialogFont, kTextBlue},
};
// Explains the scoreboard check box and the forum-name box that sit in FrameWebscore of the
// options form.
const ControlLayout kHintWebScoreboard[] = {
    {"Label4", K::Label, nullptr, 120, 120, 4575, 975,
     "Sends your simulator mission score to the QCR at the end of each mission while the "
     "computer is connected to the internet. Enter your community-forum user name: scores "
     "sent under a name that does not exist are discarded. More in the Troubleshooting/FAQ.",
     kDialogFont, kTextBlue},
};

// The table is indexed by the numeric HintId, so its rows must stay in the enum's order: OpenGL,
// ZBuffer32, UpscaledMode, SoundSkip, WebScoreboard. Each hint is a fixed dialog with only a close
// box, not movable and not shown in the task bar.
const FormLayout kHintForms[kHintCount] = {
    {"HintOpenGL", "About OpenGL mode", 4830, 1890, Border::FixedDialog, true, false, false, kHintOpenGL},
    {"Hint32bits", "32 bits z-buffer mode", 4680, 1185, Border::FixedDialog, true, false, false, kHint32bits},
    {"HintUpscaledMode", "Menu scaling mode", 4755, 1035, Border::FixedDialog, true, false, false,
     kHintUpscaledMode},
    {"HintSoundSkip", "'Movie skip' patch", 4830, 1860, Border::FixedDialog, true, false, false,
     kHintSoundSkip},
    {"HintWebScoreboard", "Webscoreboard", 4770, 1260, Border::FixedDialog, true, false, false,
     kHintWebScoreboard},
};

// Each row names a "?" button of the options form and the container it sits in there; both must
// match that form's rows, as ButtonHint32bits does in FrameDXoptions. All five buttons carry
// ToggleHint, so this table is what tells them apart.
const HintButtonRow kHintButtons[] = {
    {HintId::OpenGL, "ButtonHintOpenGL", "Frame1"},
    {HintId::ZBuffer32, "ButtonHint32bits", "FrameDXoptions"},
    {HintId::UpscaledMode, "ButtonHintUpscaledMode", "FrameOpenGLoptions"},
    {HintId::SoundSkip, "ButtonHintSoundSkip", "Frame4"},
    {HintId::WebScoreboard, "ButtonShowScoreboardHelp", "FrameWebscore"},
};

}  // namespace

// Fixed single border without a close box, and shown in the task bar.
const FormLayout& MainForm() {
    // The user may move the main window; the others stay where they are centred.
    static const FormLayout form{"Main", "Vexmoor: Tessaral", 5190, 6615, Border::FixedSingle, false, true, true,
                               kMain};
    return form;
}

// Not movable, but shown in the task bar like the help form.
const FormLayout& UninstConfirmForm() {
    static const FormLayout form{"UninstConfirm", "Uninstall?", 3690, 1245, Border::FixedSingle, false, false,
                               true, kUninstConfirm};
    return form;
}

// Wide enough for the frames on the left, 120 + 5055 = 5175, and for the link column ending at
// 7935, inside 8040.
const FormLayout& TroubleForm() {
    static const FormLayout form{"Trouble", "Tessaral Help and Trouble-shooting", 8040, 6255,
                               Border::FixedSingle, false, false, true, kTrouble};
    return form;
}

// A fixed-dialog form, neither movable nor in the task bar. Its option buttons form three groups
// by container: the sizes in Frame2, the z-buffer depths in FrameDXoptions and the renderer in
// Frame1. Frame2 starts hidden. FrameCustomRes comes later in the list and sits over Frame2's
// place at 3000, 840; it holds width and height boxes that start at 640 and 480 and a mode combo.
// OK and Cancel end at 7560 + 495 = 8055, inside the 8130 height.
const FormLayout& OptionsForm() {
    static const FormLayout form{"Options", "Tessaral Display Options", 5055, 8130, Border::FixedDialog, false,
                               false, false, kOptions};
    return form;
}

// The span views the static array, so it stays valid for the whole program.
std::span<const HelpTopic> HelpTopics() { return kTopics; }

// There is no range check, so id must be one of the five HintId values.
const FormLayout& HintForm(HintId id) { return kHintForms[static_cast<int>(id)]; }

// The rows are in HintId order, and each also carries its own hint field to match on.
std::span<const HintButtonRow> HintButtons() { return kHintButtons; }

// A linear search in stacking order: the first row with the name wins, and null means the form has
// none. Names such as Command1 and Label4 repeat across forms, so the result depends on which form
// is passed.
const ControlLayout* FindControl(const FormLayout& form, std::string_view name) {
    for (const ControlLayout& c : form.controls)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace launcher
