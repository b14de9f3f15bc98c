/*
 * Registers one HTTP service with the Avahi daemon and keeps the latest problem as text for
 * status(). The constructor sets up a client on a threaded poll; once that client is running,
 * createServices() fills and commits an entry group, and groupCallback() records the outcome or
 * retries under another name. The callbacks get the shared State as their data pointer, so it must
 * outlive the poll thread. Without Avahi in the build, the constructor only records a problem.
 */
#include "server/DNSServiceAdvertiser.h"

#include <mutex>

#ifdef COBBLEMERE_HAVE_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#endif

namespace cobblemere {

struct DNSServiceAdvertiser::State {
    std::string name;
    int port = 0;
    // Guards problem alone, which Avahi's thread writes while status() may read it from another
    // thread.
    mutable std::mutex mutex;
    std::optional<std::string> problem;
#ifdef COBBLEMERE_HAVE_AVAHI
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
#endif

    void setProblem(std::optional<std::string> text) {
        std::lock_guard lock(mutex);
        problem = std::move(text);
    }
};

#ifdef COBBLEMERE_HAVE_AVAHI
namespace {

void createServices(DNSServiceAdvertiser::State& state, AvahiClient* client);

// A collision is reported here by Avahi or directly by createServices(), so both cases share one
// retry.
void groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState groupState, void* data) {
    auto& state = *static_cast<DNSServiceAdvertiser::State*>(data);
    if (groupState == AVAHI_ENTRY_GROUP_COLLISION) {
        // Another host uses the name: take the next alternative and try again.
        char* alternative = avahi_alternative_service_name(state.name.c_str());
        state.name = alternative;
        avahi_free(alternative);
        // The reset empties the group; entries left in it would make createServices() return
        // without adding the new name.
        avahi_entry_group_reset(group);
        createServices(state, avahi_entry_group_get_client(group));
    } else if (groupState == AVAHI_ENTRY_GROUP_FAILURE) {
        state.setProblem(avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
    } else if (groupState == AVAHI_ENTRY_GROUP_ESTABLISHED) {
        state.setProblem(std::nullopt);
    }
}

// The client is passed in because Avahi can call back from inside avahi_client_new(), before
// state.client is set. The group is created once and reused after each reset.
void createServices(DNSServiceAdvertiser::State& state, AvahiClient* client) {
    if (!state.group) state.group = avahi_entry_group_new(client, groupCallback, &state);
    if (!state.group) {
        state.setProblem(avahi_strerror(avahi_client_errno(client)));
        return;
    }
    // Existing entries mean that the service is already registered or on its way.
    if (!avahi_entry_group_is_empty(state.group)) return;
    int rc = avahi_entry_group_add_service(state.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                           state.name.c_str(), "_http._tcp", nullptr, nullptr,
                                           static_cast<uint16_t>(state.port), nullptr);
    if (rc == AVAHI_ERR_COLLISION) {
        groupCallback(state.group, AVAHI_ENTRY_GROUP_COLLISION, &state);
        return;
    }
    // Nothing is announced before the commit, and its success only starts the registration;
    // groupCallback() gets the result.
    if (rc >= 0) rc = avahi_entry_group_commit(state.group);
    if (rc < 0) state.setProblem(avahi_strerror(rc));
}

void clientCallback(AvahiClient* client, AvahiClientState clientState, void* data) {
    auto& state = *static_cast<DNSServiceAdvertiser::State*>(data);
    switch (clientState) {
    case AVAHI_CLIENT_S_RUNNING:
        createServices(state, client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The entries are withdrawn while the host name is unsettled; the next running state adds
        // them again.
        if (state.group) avahi_entry_group_reset(state.group);
        break;
    case AVAHI_CLIENT_FAILURE:
        state.setProblem(avahi_strerror(avahi_client_errno(client)));
        break;
    default:
        break;
    }
}

}  // namespace
#endif

DNSServiceAdvertiser::DNSServiceAdvertiser(std::string name, int port) : state_(new State) {
    state_->name = std::move(name);
    state_->port = port;
#ifdef COBBLEMERE_HAVE_AVAHI
    state_->poll = avahi_threaded_poll_new();
    if (!state_->poll) {
        state_->setProblem("The service announcer could not start.");
        return;
    }
    int error = 0;
    // AVAHI_CLIENT_NO_FAIL is not given: without a running daemon this fails at once.
    state_->client =
        avahi_client_new(avahi_threaded_poll_get(state_->poll), AvahiClientFlags(0), clientCallback, state_, &error);
    if (!state_->client) {
        state_->setProblem(std::string("No DNS-SD daemon: ") + avahi_strerror(error));
        return;
    }
    if (avahi_threaded_poll_start(state_->poll) < 0) {
        state_->setProblem("The service announcer could not start.");
    }
#else
    state_->setProblem("DNS-SD announcing is not part of this build.");
#endif
}

DNSServiceAdvertiser::~DNSServiceAdvertiser() {
#ifdef COBBLEMERE_HAVE_AVAHI
    // The thread stops first so that no callback can run on a freed client or State. The poll is
    // freed after the client, which still uses it.
    if (state_->poll) avahi_threaded_poll_stop(state_->poll);
    if (state_->client) avahi_client_free(state_->client);  // frees the group too
    if (state_->poll) avahi_threaded_poll_free(state_->poll);
#endif
    delete state_;
}

std::optional<std::string> DNSServiceAdvertiser::status() const {
    std::lock_guard lock(state_->mutex);
    return state_->problem;
}

}  // namespace cobblemere
