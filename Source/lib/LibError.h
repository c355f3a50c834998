#pragma once

#include <QString>

#include <stdexcept>

// The one exception type for failures a user can meet: its message is shown as it stands.
class ETollanbyError : public std::runtime_error
{
public:
    explicit ETollanbyError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}

    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};
