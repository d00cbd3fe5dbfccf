#pragma once

#include <QComboBox>
#include <functional>

// The PKCS#11 module chooser: the list is read when it is about to open, since loading every
// registered module costs time the window's start should not pay, and a module installed later
// shows up at the next opening.
class ComboDeModulos final : public QComboBox {
public:
    using QComboBox::QComboBox;

    std::function<void()> AntesDeAbrir;

    void showPopup() override {
        if (AntesDeAbrir) {
            AntesDeAbrir();
        }
        QComboBox::showPopup();
    }
};
