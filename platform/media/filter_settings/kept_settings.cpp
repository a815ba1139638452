#include "platform/media/filter_settings/kept_settings.h"

#include <list>
#include <map>
#include <mutex>
#include <utility>

namespace orv::media {
namespace {

// One kept property value; the GValue is owned.
struct KeptValue {
    std::string property;
    GValue value = G_VALUE_INIT;
};

class KeptStore {
  public:
    void Keep(const std::string& compressor, const char* property, const GValue* value) {
        std::lock_guard<std::mutex> guard(lock_);
        std::list<KeptValue>& values = store_[compressor];
        for (KeptValue& kept : values) {
            if (kept.property == property) {
                g_value_unset(&kept.value);
                Copy(value, &kept.value);
                return;
            }
        }
        values.push_back(KeptValue{property});
        Copy(value, &values.back().value);
    }

    void Apply(const std::string& compressor, GstElement* element) {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = store_.find(compressor);
        if (found == store_.end()) {
            return;
        }
        for (const KeptValue& kept : found->second) {
            g_object_set_property(G_OBJECT(element), kept.property.c_str(), &kept.value);
        }
    }

  private:
    static void Copy(const GValue* from, GValue* to) {
        g_value_init(to, G_VALUE_TYPE(from));
        g_value_copy(from, to);
    }

    std::mutex lock_;
    // A list, so that no GValue is ever moved; the values live as long as the process.
    std::map<std::string, std::list<KeptValue>> store_;
};

KeptStore& Store() {
    static auto* store = new KeptStore();  // never destroyed: binds may run while the process ends
    return *store;
}

}  // namespace

void KeepSetting(const std::string& compressor, const char* property, const GValue* value) {
    Store().Keep(compressor, property, value);
}

void ApplyKeptSettings(const std::string& compressor, GstElement* element) {
    Store().Apply(compressor, element);
}

}  // namespace orv::media
