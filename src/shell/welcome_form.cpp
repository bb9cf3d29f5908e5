/*
 * Builds the start-up splash: a fixed 432 by 301 borderless window showing a picture read from the
 * icons folder under the program folder, or the program's name as text when that picture cannot be
 * loaded. The window is centred on the primary screen and shown by the constructor itself.
 */
#include "welcome_form.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "ini_settings.h"
#include "picture_file.h"

TWelcomeForm_F::TWelcomeForm_F(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("WelcomeForm_F"));
    setFixedSize(432, 301);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    // Scaling stretches any picture to the label, and so to the fixed window size.
    Image1->setScaledContents(true);
    QString error;
    const QPixmap picture =
        QPixmap::fromImage(LoadPictureFile(QDir(ProgramFolder()).filePath(QStringLiteral("icons/Welcome.jpg")), error));
    if (picture.isNull()) {
        // Without the picture the splash still says what is starting.
        Image1->setText(QStringLiteral("Torvel-B Software"));
        // Scaled contents only apply to a pixmap, so the fallback text keeps its natural size.
        Image1->setScaledContents(false);
    } else {
        Image1->setPixmap(picture);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);
    // With no primary screen the window stays where it was created.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}
