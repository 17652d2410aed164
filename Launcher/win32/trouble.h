// The help viewer "Trouble": five topics in stacked frames, chosen by link labels.
#pragma once

#include "win_forms.h"

namespace launcher::win32 {

class Trouble : public Form {
  public:
    explicit Trouble(HWND owner);
    void ShowTopic(std::size_t topic);

  protected:
    void OnControl(const ControlLayout& row, HWND control, int code) override;
};

}  // namespace launcher::win32
