/*
 * Builds the help form, fills each topic's text box with its reflowed text, and handles clicks: a
 * Hide button closes the modal form, and a link label shows the frame of the topic whose label
 * equals the row's name.
 */
#include "trouble.h"

#include "help_texts.h"

namespace launcher::win32 {

Trouble::Trouble(HWND owner) : Form(TroubleForm(), owner) {
    Build();
    if (!Hwnd()) return;
    // The box wraps the texts to its width; Windows' text box breaks lines at CR LF.
    for (const HelpTopic& t : HelpTopics())
        SetWindowTextUtf8(Control(t.textBox), WithCrLf(ReflowHelpText(*t.text)));
}

// Shows only the frame at index topic; an index past the last topic hides every frame.
void Trouble::ShowTopic(std::size_t topic) {
    const auto topics = HelpTopics();
    for (std::size_t i = 0; i < topics.size(); ++i)
        ShowWindow(Control(topics[i].frame), i == topic ? SW_SHOW : SW_HIDE);
}

void Trouble::OnControl(const ControlLayout& row, HWND, int code) {
    if (row.handler == Handler::Hide && code == BN_CLICKED) {
        HideModal();
    } else if (row.handler == Handler::ShowTopic && code == STN_CLICKED) {
        const auto topics = HelpTopics();
        for (std::size_t i = 0; i < topics.size(); ++i)
            if (std::string_view(topics[i].label) == row.name) ShowTopic(i);
    }
}

}  // namespace launcher::win32
