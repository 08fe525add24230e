#include "HttpServerState.h"

#include <QDir>
#include <QMutexLocker>

#include <algorithm>

namespace orvex::test {

void HttpServerState::set_route(const QString &path, Route route)
{
    QMutexLocker locker(&mutex_);
    routes_.insert(path, std::move(route));
}

void HttpServerState::remove_route(const QString &path)
{
    QMutexLocker locker(&mutex_);
    routes_.remove(path);
}

void HttpServerState::add_mount(const QString &url_prefix, const QString &folder)
{
    QString prefix = url_prefix;
    if (!prefix.startsWith(u'/'))
        prefix.prepend(u'/');
    if (!prefix.endsWith(u'/'))
        prefix.append(u'/');
    const QString clean_folder = QDir::cleanPath(QDir(folder).absolutePath());
    QMutexLocker locker(&mutex_);
    mounts_.removeIf([&](const auto &mount) { return mount.first == prefix; });
    mounts_.append({prefix, clean_folder});
    // Longest prefix first, so nested mounts win over their parents.
    std::stable_sort(mounts_.begin(), mounts_.end(), [](const auto &a, const auto &b) {
        return a.first.size() > b.first.size();
    });
}

std::optional<HttpServerState::Route> HttpServerState::find_route(const QString &path) const
{
    QMutexLocker locker(&mutex_);
    const auto found = routes_.constFind(path);
    if (found == routes_.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<HttpServerState::Mount> HttpServerState::find_mount(const QString &path) const
{
    QMutexLocker locker(&mutex_);
    for (const auto &[prefix, folder] : mounts_) {
        if (path.startsWith(prefix))
            return Mount{folder, path.mid(prefix.size())};
    }
    return std::nullopt;
}

void HttpServerState::set_response_delay_ms(int milliseconds)
{
    response_delay_ms_.store(milliseconds);
}

int HttpServerState::response_delay_ms() const
{
    return response_delay_ms_.load();
}

void HttpServerState::record(const TestHttpServer::Request &request)
{
    QMutexLocker locker(&mutex_);
    requests_.append(request);
}

QList<TestHttpServer::Request> HttpServerState::requests() const
{
    QMutexLocker locker(&mutex_);
    return requests_;
}

int HttpServerState::request_count(const QString &path) const
{
    QMutexLocker locker(&mutex_);
    return int(std::count_if(requests_.cbegin(), requests_.cend(),
                             [&](const TestHttpServer::Request &request) { return request.path == path; }));
}

void HttpServerState::clear_requests()
{
    QMutexLocker locker(&mutex_);
    requests_.clear();
}

} // namespace orvex::test
