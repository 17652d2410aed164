// Finding the launcher's controls by name and working them as a user would.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSlider>
#include <QString>
#include <QTest>
#include <QWidget>

namespace launcher::testing {

template <class T>
T* Named(const QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("no control named %s", name);
    return w;
}

// Radio buttons and check boxes: on the indicator, as the text may be wider than the box.
inline void ClickBox(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

inline void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// Clicks into a text box (which selects its text) and types over it.
inline void TypeInto(QLineEdit* box, const QString& text) {
    Click(box);
    QCoreApplication::processEvents();
    if (box->selectedText() != box->text()) box->selectAll();
    QTest::keyClicks(box, text);
}

// Moves a track bar with the keyboard.
inline void SlideTo(QSlider* s, int position) {
    QTest::keyClick(s, Qt::Key_Home);
    for (int i = 0; i < position; ++i) QTest::keyClick(s, Qt::Key_Right);
}

// Chooses a list item with the arrow keys, which raises the list's activation as a click does.
inline bool ChooseItem(QComboBox* list, const QString& text) {
    const int target = list->findText(text, Qt::MatchExactly);
    if (target < 0) return false;
    for (int guard = 0; list->currentIndex() != target && guard < 64; ++guard)
        QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    return list->currentIndex() == target;
}

}  // namespace launcher::testing
