#include "tests/support/local_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace
{

// A socket bound to 127.0.0.1 at a port the system picks; -1 on failure.
int boundLoopbackSocket(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname reads the chosen one back.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

std::string loopbackURL(int port)
{
    return "http://127.0.0.1:" + std::to_string(port);
}

void sendAll(int fd, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size())
    {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        // A failed or zero send abandons the rest; MSG_NOSIGNAL stops a peer that has closed from
        // raising SIGPIPE.
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

std::string responseHead(size_t contentLength)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(contentLength) + "\r\nConnection: close\r\n\r\n";
}

} // namespace

LocalHttpServer::LocalHttpServer(Behaviour behaviour, std::string body)
    : mBehaviour(behaviour), mBody(std::move(body))
{
    // Without the wake pipe no socket or thread is made.
    if (::pipe2(mWake, O_CLOEXEC) != 0) return;
    mListener = boundLoopbackSocket(mPort);
    if (mListener >= 0 && ::listen(mListener, 4) != 0)
    {
        ::close(mListener);
        mListener = -1;
    }
    if (mListener >= 0) mThread = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // The byte is never read, so the pipe stays readable and every later poll sees it.
    if (mWake[1] >= 0)
    {
        const char stop = 1;
        [[maybe_unused]] const ssize_t n = ::write(mWake[1], &stop, 1);
    }
    if (mThread.joinable()) mThread.join();
    for (int fd : {mListener, mWake[0], mWake[1]})
        if (fd >= 0) ::close(fd);
}

std::string LocalHttpServer::url() const
{
    return loopbackURL(mPort);
}

std::vector<std::string> LocalHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

std::string LocalHttpServer::refusingURL()
{
    int port = 0;
    const int fd = boundLoopbackSocket(port);
    // Bound but not listening: connections to the port are refused while it stays open; the
    // port is released once the process ends.
    static std::vector<int> keptOpen;
    if (fd >= 0) keptOpen.push_back(fd);
    return loopbackURL(port);
}

bool LocalHttpServer::waitReadable(int fd)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {mWake[0], POLLIN, 0}};
    // poll is retried when it fails, as on EINTR, and waits with no timeout. The result is false
    // whenever the pipe is readable, even if fd is readable too.
    while (::poll(fds, 2, -1) < 0)
    {
    }
    return (fds[1].revents & POLLIN) == 0;
}

void LocalHttpServer::serve()
{
    while (waitReadable(mListener))
    {
        const int connection = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and the loop waits again.
        if (connection < 0) continue;
        answer(connection);
        ::close(connection);
    }
}

void LocalHttpServer::answer(int connection)
{
    std::string head;
    char piece[512];
    // Only the head up to its blank line is read; a request body is not consumed. A wake before
    // the blank line still leaves the partial head to be recorded.
    while (head.find("\r\n\r\n") == std::string::npos && waitReadable(connection))
    {
        const ssize_t n = ::recv(connection, piece, sizeof(piece), 0);
        if (n <= 0) return;
        head.append(piece, static_cast<size_t>(n));
    }
    size_t received = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRequests.push_back(head.substr(0, head.find("\r\n\r\n")));
        received = mRequests.size();
    }
    // The first mRedirects requests get a 302 to a numbered path; with two redirects, requests 1
    // and 2 go to /moved/1 and /moved/2 and the third gets the behaviour's reply.
    if (received <= static_cast<size_t>(mRedirects))
    {
        sendAll(connection, "HTTP/1.1 302 Found\r\nLocation: " + url() + "/moved/" +
                                std::to_string(received) +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ::shutdown(connection, SHUT_WR);
        return;
    }
    switch (mBehaviour)
    {
    case Behaviour::kAnswer:
        sendAll(connection, responseHead(mBody.size()) + mBody);
        ::shutdown(connection, SHUT_WR);
        break;
    case Behaviour::kResetMidAnswer:
    {
        // The Content-Length claims 100 bytes more than are sent, so the client is still waiting
        // for body when the reset arrives.
        sendAll(connection, responseHead(mBody.size() + 100) + mBody);
        // Let the client take the body before the reset discards what it has not yet read.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Closing with a zero linger time sends a reset instead of an orderly end.
        const linger abortive{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
        break;
    }
    case Behaviour::kSilent:
        // Never replies: reads and discards until the client closes or the server is stopped.
        while (waitReadable(connection))
            if (::recv(connection, piece, sizeof(piece), 0) <= 0) break;
        break;
    }
}
