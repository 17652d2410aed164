// The help viewer "Trouble": five topics, one shown at a time, chosen by link labels.
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>

class QGroupBox;

namespace launcher {

// A label that reacts to a click like a link.
class LinkLabel : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class Trouble : public QWidget {
    Q_OBJECT

  public:
    explicit Trouble(QWidget* parent = nullptr);
    void ShowModal();

  private:
    void ShowTopic(std::size_t topic);

    std::array<QGroupBox*, 5> frames_{};
};

}  // namespace launcher
