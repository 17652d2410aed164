#include "frame_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace launcher {

FramePlace CentredOnScreen(QWidget* w) {
    return [w](const QSize& outer) {
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (!screen) return QPoint();
        const QRect avail = screen->geometry();
        return avail.topLeft() +
               QPoint((avail.width() - outer.width()) / 2, (avail.height() - outer.height()) / 2);
    };
}

namespace {

// Watches a form's showings and places its frame; owned by the form.
class FramePlacer : public QObject {
  public:
    static constexpr const char* kName = "FramePlacer";

    FramePlacer(QWidget* form, FrameRules rules, FramePlace place, bool everyShowing)
        : QObject(form), form_(form), rules_(rules), place_(std::move(place)), everyShowing_(everyShowing) {
        setObjectName(QString::fromLatin1(kName));
        form->installEventFilter(this);
        check_.setInterval(10);
        connect(&check_, &QTimer::timeout, this, [this] { CheckFramed(); });
    }

    void Replace(FrameRules rules, FramePlace place, bool everyShowing) {
        rules_ = rules;
        place_ = std::move(place);
        everyShowing_ = everyShowing;
        placedOnce_ = false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == form_ && event->type() == QEvent::Show && !event->spontaneous()) Place();
        return false;
    }

  private:
    // The frame the window manager reports before mapping, else the one the platform
    // knows already, else the last one it drew.
    QMargins ExpectedMargins() {
        if (std::optional<QMargins> m = RequestFrameExtents(form_); m && !m->isNull())
            return lastMargins_ = *m;
        form_->winId();
        const QMargins known = form_->windowHandle()->frameMargins();
        if (!known.isNull()) lastMargins_ = known;
        return lastMargins_;
    }

    void Place() {
        SetWindowManagerHints(form_, rules_);
        if (placedOnce_ && !everyShowing_) return;
        placedOnce_ = true;
        const QMargins m = ExpectedMargins();
        target_ = place_(form_->size().grownBy(m));
        form_->setGeometry(QRect(target_ + QPoint(m.left(), m.top()), form_->size()));
        waited_ = 0;
        form_->setProperty("framePlacing", true);
        check_.start();
    }

    // Once the window manager has framed the form, its real frame decides. The window
    // system is asked where the client lies, as the toolkit may still hold the place
    // inside the frame for a moment after the reparenting.
    void CheckFramed() {
        const QMargins m = form_->windowHandle() ? form_->windowHandle()->frameMargins() : QMargins();
        QPoint client;
        const bool framed = form_->isVisible() && !m.isNull() && ShownOnScreen(form_, &client);
        if (framed) {
            lastMargins_ = m;
            if (client - QPoint(m.left(), m.top()) != target_) {
                form_->setGeometry(QRect(target_ + QPoint(m.left(), m.top()), form_->size()));
                // Tests read how often the guess before mapping was wrong.
                form_->setProperty("frameCorrections", form_->property("frameCorrections").toInt() + 1);
            }
        }
        if (framed || ++waited_ >= kChecks || !form_->isVisible()) {
            check_.stop();
            form_->setProperty("framePlacing", false);
        }
    }

    static constexpr int kChecks = 100;  // a second at most

    QWidget* form_;
    FrameRules rules_;
    FramePlace place_;
    bool everyShowing_;
    bool placedOnce_ = false;
    QPoint target_;
    QMargins lastMargins_;
    QTimer check_;
    int waited_ = 0;
};

}  // namespace

void KeepFramePlaced(QWidget* w, FrameRules rules, FramePlace place, bool everyShowing) {
    if (QObject* placer =
            w->findChild<QObject*>(QString::fromLatin1(FramePlacer::kName), Qt::FindDirectChildrenOnly))
        static_cast<FramePlacer*>(placer)->Replace(rules, std::move(place), everyShowing);
    else
        new FramePlacer(w, rules, std::move(place), everyShowing);
}

}  // namespace launcher
