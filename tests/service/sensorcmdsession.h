#pragma once

#include <QByteArray>
#include <memory>

#include "fakeconnection.h"
#include "service/serviceinterpreter.h"

// An interpreter over an in-memory connection, unlocked with "pw1" (the
// table's unlock command must accept it).
class ServiceSession
{
public:
    explicit ServiceSession(const std::vector<ServiceCommand*>& commands)
        : interpreter(std::make_unique<ServiceInterpreter>(commands)), conn(std::make_unique<FakeConnection>())
    {
        unlockReply = send("unlock pw1");
    }

    // Sends one request line and returns what was written at once.
    QByteArray send(const QByteArray& line)
    {
        conn->feed(line + "\r\n");
        interpreter->newServiceData(*conn);
        return conn->take();
    }
    template <class T>
    T* command(const char* name) const
    {
        return qobject_cast<T*>(interpreter->findCommand(name));
    }

    std::unique_ptr<ServiceInterpreter> interpreter;
    std::unique_ptr<FakeConnection> conn;
    QByteArray unlockReply;
};
