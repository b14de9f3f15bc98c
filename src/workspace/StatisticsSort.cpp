/*
 * Orders the rows of the statistics lists by a key and a direction. Both sorts take their list by
 * value, sort that copy in place and return it, so a caller must use the result. Names chosen as
 * the key go through the locale's collator, while ties of the other keys are settled by a
 * normalized byte comparison that gives the same order whatever the locale.
 */
#include "workspace/StatisticsSort.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string>

namespace cobblemere {

namespace {

// The user's locale's comparison without regard to case (and, like it, without regard to the
// Unicode normal form). One collator per sort: collators are not shared between threads.
class LocalizedOrder {
public:
    LocalizedOrder() {
        // Under the C locale ICU reports en_US_POSIX, whose collation is ASCII order; such a
        // user gets the root collation instead.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(locale, status));
        // Without a collator compare falls back to byte order, so a failure here changes the order
        // but does not stop the sort.
        if (U_FAILURE(status)) collator_.reset();
        // Secondary strength tells accents apart but not case: in the root collation "a" and "A"
        // compare equal, while "a" and "á" differ.
        if (collator_) collator_->setStrength(icu::Collator::SECONDARY);
    }
    // <0, 0 or >0.
    int compare(const std::string& a, const std::string& b) const {
        if (!collator_) return a.compare(b);
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r = collator_->compareUTF8(a, b, status);
        if (U_FAILURE(status)) return a.compare(b);
        return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }

private:
    std::unique_ptr<icu::Collator> collator_;
};

// Case-sensitive code point order of the canonically composed texts (UTF-8 byte order is code
// point order).
std::string composed(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return text;
    // isNormalized may have left a failure in status, and ICU functions do nothing when handed
    // one, so it is reset first.
    status = U_ZERO_ERROR;
    const icu::UnicodeString normal = nfc->normalize(source, status);
    if (U_FAILURE(status)) return text;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

// Upper case comes before lower case, "B" (0x42) before "a" (0x61). An é written as one code point
// or as e plus a combining accent compares equal.
bool plainLess(const std::string& a, const std::string& b) { return composed(a) < composed(b); }

// Subtracting would wrap for the unsigned sizes: 3 - 5 gives a huge positive number.
template <typename Number>
int compareNumbers(Number a, Number b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

std::vector<StatisticsItem> sortStatisticsItems(std::vector<StatisticsItem> items, const std::string& key,
                                                bool ascending) {
    if (key == "name") {
        const LocalizedOrder order;
        std::stable_sort(items.begin(), items.end(), [&](const StatisticsItem& a, const StatisticsItem& b) {
            const int c = order.compare(a.tableName, b.tableName);
            // With c == 0 both directions answer false, as a strict weak ordering requires, so
            // equal names keep their order.
            return ascending ? c < 0 : c > 0;
        });
    } else if (key == "records" || key == "size") {
        const bool bySize = key == "size";
        std::stable_sort(items.begin(), items.end(), [&](const StatisticsItem& a, const StatisticsItem& b) {
            // One failed row settles the order without a look at the numbers; they count only when
            // both rows failed or neither did.
            if (a.errorOccurred != b.errorOccurred) return ascending ? a.errorOccurred : b.errorOccurred;
            const int c = bySize ? compareNumbers(a.size, b.size) : compareNumbers(a.records, b.records);
            if (c != 0) return ascending ? c < 0 : c > 0;
            // Sizes c=10, b=20, a=20 sorted descending give a, b, c: the tie at 20 still runs
            // upwards by name.
            return plainLess(a.tableName, b.tableName);
        });
    }
    return items;
}

std::vector<TableStatisticsItem> sortTableStatisticsItems(std::vector<TableStatisticsItem> objects,
                                                          const std::string& key, bool ascending) {
    if (key == "name") {
        const LocalizedOrder order;
        std::stable_sort(objects.begin(), objects.end(),
                         [&](const TableStatisticsItem& a, const TableStatisticsItem& b) {
                             const int c = order.compare(a.name, b.name);
                             return ascending ? c < 0 : c > 0;
                         });
    } else if (key == "type") {
        std::stable_sort(objects.begin(), objects.end(),
                         [&](const TableStatisticsItem& a, const TableStatisticsItem& b) {
                             if (a.type != b.type)
                                 return ascending ? plainLess(a.type, b.type) : plainLess(b.type, a.type);
                             return plainLess(a.name, b.name);
                         });
    } else if (key == "size" || key == "percentage") {
        // An item has no percentage field, so that key sorts by the byte size.
        std::stable_sort(objects.begin(), objects.end(),
                         [&](const TableStatisticsItem& a, const TableStatisticsItem& b) {
                             if (a.size != b.size) return ascending ? a.size < b.size : a.size > b.size;
                             return plainLess(a.name, b.name);
                         });
    }
    return objects;
}

}  // namespace cobblemere
