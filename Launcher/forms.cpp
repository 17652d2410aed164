/*
 * Provides the helpers every form shares: fonts scaled back to the 96 dpi layout, text colours,
 * fixed window flags, caption fitting and frame placement. FitCaptions walks every descendant of a
 * form. For each one-line caption its control cannot hold, it first tries to grow the control into
 * free room and only then shrinks its font. KeepFramePlaced attaches one FramePlacer per form,
 * found again by object name. The placer filters the form's own Show events and places the frame
 * from the best margins known before mapping. It then polls on a 10 ms timer until the real frame
 * appears, and moves the form once more if the guess was off.
 */
#include "forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace launcher {

namespace {

// Where the forms' Windows fonts are missing, a narrow family keeps the captions inside
// the places that were laid out for them.
void InstallFontSubstitutes() {
    // The static local's initialiser runs once per process, so the substitutions are added on the
    // first FormFont call only, however often FormFont is called.
    static const bool installed = [] {
        const QStringList narrow = {QStringLiteral("DejaVu Sans Condensed"),
                                    QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")};
        QFont::insertSubstitutions(QStringLiteral("Trebuchet MS"), narrow);
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), narrow);
        return true;
    }();
    (void)installed;
}

// Falls back to 96 when there is no primary screen or it reports no positive DPI, which makes
// FormFont leave point sizes unchanged.
double LogicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0;
    return dpi > 0 ? dpi : 96.0;
}

}  // namespace

// Scaling by 96 over the logical DPI keeps the pixel height of the layout. For example, 8.25 pt at
// 120 dpi becomes 6.6 pt, and 6.6 * 120 / 72 = 11 px, the same as 8.25 * 96 / 72.
QFont FormFont(const char* family, double points, bool bold, bool underline) {
    InstallFontSubstitutes();
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(points * 96.0 / LogicalDpi());
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

QFont DialogFont() { return FormFont("MS Sans Serif", 8.25); }

// All three roles are set so that labels, buttons and text fields alike pick the colour up.
void SetTextColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

// CustomizeWindowHint drops the default decorations, so only the title bar that WindowTitleHint
// asks for comes back. Callers add buttons such as WindowCloseButtonHint themselves.
Qt::WindowFlags FixedFormFlags(Qt::WindowFlags base) {
    return base | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
}

// Check boxes and option buttons keep the style's width, but their height is only the taller of
// the text line and the indicator. A control laid out just that tall therefore counts as fitting.
QSize CaptionSize(const QWidget* w) {
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const int indicator =
            w->style()->pixelMetric(qobject_cast<const QCheckBox*>(w) ? QStyle::PM_IndicatorHeight
                                                                      : QStyle::PM_ExclusiveIndicatorHeight,
                                    nullptr, w);
        return QSize(w->sizeHint().width(), std::max(w->fontMetrics().height(), indicator));
    }
    return w->sizeHint();
}

namespace {

// Word-wrapped labels, empty labels and picture labels are left out, as their size is not set by
// one line of text.
bool IsOneLineCaption(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return !label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull();
    return qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

bool Fits(const QWidget* w) {
    const QSize need = CaptionSize(w);
    return need.width() <= w->width() && need.height() <= w->height();
}

// Room to grow: inside the container and clear of every other control in it.
bool IsFree(const QWidget* w, const QRect& wanted) {
    const QWidget* parent = w->parentWidget();
    if (!parent || !parent->rect().contains(wanted)) return false;
    // A sibling that is itself a window is skipped, since its geometry is not in the container's
    // coordinates.
    for (const QObject* o : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(o);
        if (sibling && sibling != w && !sibling->isWindow() && sibling->geometry().intersects(wanted))
            return false;
    }
    return true;
}

void FitCaption(QWidget* w) {
    if (Fits(w)) return;
    const QSize need = CaptionSize(w);
    // The top-left corner stays put, so the control grows only right and down. expandedTo keeps
    // the larger of each side, so neither side ever shrinks.
    const QRect grown(w->pos(), w->size().expandedTo(need));
    if (IsFree(w, grown)) {
        w->setGeometry(grown);
        return;
    }
    // Shrinks in steps of one percent of the original size, from 99% down to about 85%, stopping
    // at the first size that fits. If none fits, the smallest size tried stays.
    QFont f = w->font();
    const double points = f.pointSizeF();
    for (double scale = 0.99; scale >= 0.85 && !Fits(w); scale -= 0.01) {
        f.setPointSizeF(points * scale);
        w->setFont(f);
    }
}

}  // namespace

// findChildren searches recursively, so captions inside group boxes and other containers are
// fitted too, each against its own parent's room.
void FitCaptions(QWidget* form) {
    for (QWidget* w : form->findChildren<QWidget*>())
        if (IsOneLineCaption(w)) FitCaption(w);
}

FramePlace CentredOnScreen(QWidget* w) {
    // The lambda keeps the raw widget pointer and looks the screen up on each call, so it must not
    // outlive the widget. Example: an available area at (0, 0) sized 1920 x 1040 and an outer
    // frame of 350 x 470 give (785, 285). A frame larger than the area gets negative offsets, and
    // with no screen at all the result is (0, 0).
    return [w](const QSize& outer) {
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (!screen) return QPoint();
        const QRect avail = screen->availableGeometry();
        return avail.topLeft() +
               QPoint((avail.width() - outer.width()) / 2, (avail.height() - outer.height()) / 2);
    };
}

namespace {

// Watches a form's showings and places its frame; owned by the form.
class FramePlacer : public QObject {
  public:
    // KeepFramePlaced finds an existing placer by this object name, so no other direct child of a
    // form may carry it.
    static constexpr const char* kName = "FramePlacer";

    // As a child of the form, the placer is deleted with it. The timer is only started in Place,
    // and then ticks every 10 ms.
    FramePlacer(QWidget* form, FrameRules rules, FramePlace place, bool everyShowing)
        : QObject(form), form_(form), rules_(rules), place_(std::move(place)), everyShowing_(everyShowing) {
        setObjectName(QString::fromLatin1(kName));
        form->installEventFilter(this);
        check_.setInterval(10);
        connect(&check_, &QTimer::timeout, this, [this] { CheckFramed(); });
    }

    // Clearing placedOnce_ makes the next showing place the form again, even when only the first
    // showing is to be placed.
    void Replace(FrameRules rules, FramePlace place, bool everyShowing) {
        rules_ = rules;
        place_ = std::move(place);
        everyShowing_ = everyShowing;
        placedOnce_ = false;
    }

    // Only non-spontaneous Show events, those raised by the application showing the form, trigger
    // placing. Returning false lets the form handle the event as usual.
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
        // winId creates the native window, so windowHandle is not null on the next line.
        form_->winId();
        const QMargins known = form_->windowHandle()->frameMargins();
        if (!known.isNull()) lastMargins_ = known;
        return lastMargins_;
    }

    void Place() {
        SetWindowManagerHints(form_, rules_);
        // The hints above are set on every showing, even when the position is not placed again.
        if (placedOnce_ && !everyShowing_) return;
        placedOnce_ = true;
        const QMargins m = ExpectedMargins();
        // The placement function gets the outer size, and the client goes inside it by the left
        // and top margins. With margins of 1 left and 24 top and a target of (785, 285), the
        // client is put at (786, 309).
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
            // The client position minus the margins is the real frame corner. Only when it differs
            // from the target is the form moved again, and since the timer stops right after, that
            // happens at most once per placing.
            if (client - QPoint(m.left(), m.top()) != target_) {
                form_->setGeometry(QRect(target_ + QPoint(m.left(), m.top()), form_->size()));
                // Tests read how often the guess before mapping was wrong.
                form_->setProperty("frameCorrections", form_->property("frameCorrections").toInt() + 1);
            }
        }
        // Polling ends once the frame is seen, after kChecks ticks, or when the form is hidden.
        // framePlacing then goes back to false.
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
    // The cast relies on the object name being used only by FramePlacer. A second call therefore
    // updates the one placer instead of adding another that would place every showing twice.
    if (QObject* placer =
            w->findChild<QObject*>(QString::fromLatin1(FramePlacer::kName), Qt::FindDirectChildrenOnly))
        static_cast<FramePlacer*>(placer)->Replace(rules, std::move(place), everyShowing);
    else
        new FramePlacer(w, rules, std::move(place), everyShowing);
}

}  // namespace launcher
