/*
 * Tells whether a password is too easy to guess, by looking it up in a set built in memory and
 * then counting its different characters. The set is made once, from base words in two spellings
 * with common endings, years and doublings, and from digit runs with the same endings. Lookups
 * lower the password first, so new bases and endings must be written in lower case or they will
 * not match. After it is built the set is only read.
 */
#include "host/common_passwords.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_set>
#include <vector>

namespace qiro::host {

namespace {

// Words and runs from the top of the lists of leaked passwords, and the appliance's names.
const char* const kBases[] = {
    "password", "passw0rd", "pass", "passwort", "motdepasse", "contrasena", "qwerty", "qwertz", "azerty",
    "qwertyuiop", "asdfgh", "asdfghjkl", "zxcvbnm", "qazwsx", "1qaz2wsx", "qazwsxedc", "1q2w3e4r", "1q2w3e",
    "abc", "abcd", "abcdef", "abcdefgh", "iloveyou", "iloveu", "loveme", "love", "lovely", "sunshine",
    "princess", "princesa", "football", "baseball", "soccer", "hockey", "basketball", "welcome", "monkey",
    "dragon", "master", "letmein", "shadow", "superman", "batman", "spiderman", "michael", "jennifer",
    "jordan", "hunter", "killer", "trustno1", "freedom", "whatever", "starwars", "pokemon", "mustang",
    "charlie", "daniel", "thomas", "andrew", "joshua", "jessica", "ashley", "nicole", "michelle", "robert",
    "matthew", "anthony", "maggie", "ginger", "pepper", "buster", "tigger", "cookie", "summer", "winter",
    "flower", "hello", "hellokitty", "secret", "computer", "internet", "cheese", "chocolate", "banana",
    "orange", "purple", "silver", "golden", "diamond", "angel", "angels", "babygirl", "lovers", "friends",
    "family", "forever", "samsung", "apple", "google", "facebook", "linkedin", "yankees", "liverpool",
    "chelsea", "arsenal", "barcelona", "madrid", "jesus", "christ", "blessed", "money", "test", "testing",
    "guest", "user", "default", "changeme", "change", "temp", "temporary", "login", "access", "root",
    "toor", "admin", "administrator", "admin1", "adminadmin", "system", "server", "network", "office",
    "qiro", "vostrel", "settings", "storage", "nas", "backup", "share", "files", "filemanager", "web",
    "webadmin", "letmein1", "zaq12wsx", "q1w2e3r4", "q1w2e3r4t5", "1a2b3c4d", "a1b2c3d4", "aa123456",
    "qwe123", "abc123", "pass123", "admin123", "root123", "test123", "password1", "iloveyou1",
};

// Runs of digits and of one character that lists put near their top.
const char* const kRuns[] = {
    "12345678", "123456789", "1234567890", "0123456789", "87654321", "987654321", "0987654321",
    "11223344", "12341234", "12121212", "11112222", "123123123", "12344321", "147258369", "159357",
    "1234qwer", "qwer1234", "asdf1234", "1234abcd", "abcd1234", "98765432", "13579246", "24682468",
    "19871987", "20002000", "31415926", "66666666", "88888888", "00000000", "11111111", "12345679",
};

// The empty ending is what puts the bare word itself in the list.
const char* const kSuffixes[] = {"", "1", "12", "123", "1234", "12345", "123456", "!", "!!", "1!", "123!",
                                 "01", "007", "69", "99", "00", "11", "13", "21", "22", "23", "77", "88",
                                 ".", "?", "#", "@", "*", "$"};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Letters swapped for the digits and signs that look like them.
std::string LookAlike(std::string text) {
    // All five swaps are made at once: "password" becomes "p@$$w0rd". A word with only some
    // letters swapped, such as "passw0rd", is found only because it is a base of its own.
    for (char& c : text) {
        switch (c) {
            case 'a': c = '@'; break;
            case 'o': c = '0'; break;
            case 'e': c = '3'; break;
            case 'i': c = '1'; break;
            case 's': c = '$'; break;
            default: break;
        }
    }
    return text;
}

std::unordered_set<std::string> MakeList() {
    std::unordered_set<std::string> list;
    for (const char* base : kBases) {
        const std::string word = base;
        // A word without any of the five letters, such as "zxcvbnm", gives the same form twice;
        // the set drops the duplicates.
        for (const std::string& form : {word, LookAlike(word)}) {
            for (const char* suffix : kSuffixes) list.insert(form + suffix);
            // A year follows the form directly, with no ending after it: "dragon1987" is listed,
            // "dragon1987!" is not.
            for (int year = 1950; year <= 2035; ++year) list.insert(form + std::to_string(year));
            list.insert(form + form);
        }
    }
    // Runs take the endings but no look-alike spelling, year or doubling.
    for (const char* run : kRuns) {
        list.insert(run);
        for (const char* suffix : kSuffixes) list.insert(std::string(run) + suffix);
    }
    return list;
}

const std::unordered_set<std::string>& List() {
    // C++ makes the initialization of a local static thread-safe, so concurrent first calls build
    // one list, and later calls read it without a lock.
    static const std::unordered_set<std::string> list = MakeList();
    return list;
}

// Counts bytes, so one letter of several UTF-8 bytes can count more than once.
size_t DistinctCharacters(const std::string& text) { return std::set<char>(text.begin(), text.end()).size(); }

}  // namespace

std::string WeakPasswordReason(const std::string& password) {
    if (List().count(Lower(password)) != 0) return "it is one of the most common passwords, which guessing tries first";
    // This looks at the password as typed, so "aAbB" has four different characters, while
    // "abcabcabc" has three and is refused. An empty password has none and is refused here too.
    if (DistinctCharacters(password) <= 3) return "it repeats three characters or fewer";
    return "";
}

}  // namespace qiro::host
