// A hint form of the options dialog: labels only, a close box, destroyed when closed.
#pragma once

#include <functional>

#include "win_forms.h"

namespace launcher::win32 {

class HintWindow : public Form {
  public:
    // `closed` runs once the window is gone.
    HintWindow(HintId id, HWND owner, std::function<void()> closed);

  protected:
    void OnControl(const ControlLayout&, HWND, int) override {}
    void OnClose() override;
    void OnDestroyed() override;

  private:
    std::function<void()> closed_;
};

}  // namespace launcher::win32
