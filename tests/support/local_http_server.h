#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A tiny HTTP server on 127.0.0.1 at an ephemeral port, run on its own thread, for tests of
// web clients. It answers every connection the same way, one connection at a time.
class LocalHttpServer
{
public:
    enum class Behaviour
    {
        kAnswer,         // "200 OK" with the body, its length, then the connection closes
        kResetMidAnswer, // announces 100 bytes more than the body, sends it, then resets
        kSilent,         // reads the request and never answers
    };

    LocalHttpServer(Behaviour behaviour, std::string body = "");
    ~LocalHttpServer(); // stops the thread, closing any connection it holds
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool running() const { return mListener >= 0; }
    // The first `count` requests are sent on with "302 Found" to another path of this server;
    // the next one gets the behaviour's answer. Set before the first request.
    void setRedirects(int count) { mRedirects = count; }
    // "http://127.0.0.1:<port>"
    std::string url() const;
    // The head (request line and header lines) of every request received so far.
    std::vector<std::string> requests() const;

    // "http://127.0.0.1:<port>" of a port where nothing listens.
    static std::string refusingURL();

private:
    void serve();
    void answer(int connection);
    bool waitReadable(int fd); // false when the server stops first

    Behaviour mBehaviour;
    std::string mBody;
    int mRedirects = 0;
    int mListener = -1;
    int mPort = 0;
    int mWake[2] = {-1, -1}; // writing to mWake[1] stops the thread
    mutable std::mutex mMutex;
    std::vector<std::string> mRequests;
    std::thread mThread;
};
