#pragma once

#include <QWidget>

class QLabel;

// The splash shown while the program starts: a borderless picture in the middle of the screen.
class TWelcomeForm_F : public QWidget {
    Q_OBJECT
public:
    explicit TWelcomeForm_F(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
};
