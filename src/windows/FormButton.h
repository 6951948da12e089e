#pragma once
// A push button of a form window: its caption, its object name (the skin and the tests find it
// by that), its place in the form, and the form's handler of a click.
#include <QPushButton>
#include <QRect>
#include <QString>

template <class Form>
QPushButton* FormButton(Form* form, const QString& caption, const char* name, const QRect& place,
                        void (Form::*click)())
{
    auto* button = new QPushButton(caption, form);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    QObject::connect(button, &QPushButton::clicked, form, click);
    return button;
}
