#pragma once
// The program's failure: an exception that carries a message for the listener.
#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString())
        , FMessage(message)
    {
    }
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};
