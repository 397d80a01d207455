// SPDX-License-Identifier: MIT
// Message texts from glibc: its table of untranslated texts, and its "libc"
// message catalog for every locale that has a language of its own. Telling
// the untranslated locales apart first keeps their lookups to a table and
// a locale name, with no lock, no memory and no catalog search; in the
// others, the texts a thread has had translated are kept for as long as
// its language stays the same.
#include "messages/messages.h"

#include "messages/ring.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <libintl.h>
#include <signal.h>
#include <string.h>

// glibc's count of changes to the locale and to the catalogs' bindings,
// which its own catalog lookups watch to drop what they have kept. A
// program that changes LANGUAGE raises it too, as gettext asks.
extern "C" int _nl_msg_cat_cntr;

namespace tav::messages {
namespace glibc {
std::atomic<const char *> table_texts[kTableSize];
} // namespace glibc

namespace {
using glibc::kept_table_text;
using glibc::kTableSize;
using glibc::messages_locale;
using glibc::table_texts;

// C, POSIX and C.<codeset>: the locales whose messages are the
// untranslated texts.
bool untranslated(const char *name) {
  return glibc::c_locale(name) || std::strcmp(name, "POSIX") == 0;
}

const char *table_text(int number) {
  const char *text = kept_table_text(number);
  if (text == nullptr) {
    text = strerrordesc_np(number);
    if (static_cast<unsigned>(number) < kTableSize) {
      table_texts[number].store(text, std::memory_order_relaxed);
    }
  }
  return text;
}

// The catalog's text in the calling thread's language and codeset, as the
// host's own lookups give it; the text itself where it has none.
const char *translated(const char *text) {
  const int saved = errno;
  const char *result = dcgettext("libc", text, LC_MESSAGES);
  errno = saved;
  return result;
}

// Names are short: compared here, with no call.
bool same_name(const char *kept_name, const char *name) {
  for (;; ++kept_name, ++name) {
    if (*kept_name != *name) {
      return false;
    }
    if (*name == '\0') {
      return true;
    }
  }
}

// Copies the name, or gives false where it does not fit.
template <std::size_t size> bool copy_name(char (&to)[size], const char *name) {
  const std::size_t length = ::strnlen(name, size);
  if (length == size) {
    return false;
  }
  std::memcpy(to, name, length + 1);
  return true;
}

constexpr unsigned kKeptTexts = 8;

// The texts a thread has had translated, and what for: its LC_MESSAGES
// locale, as of a count of catalog changes. The C library's own kept
// translations go by the same two, so these are never staler than its own.
struct Kept {
  // Set while the thread reads or changes what is kept: a signal handler
  // that lands then goes to the catalog itself, so that neither sees the
  // other's half-made entry.
  bool busy;
  // Whether the two below say what the texts were translated for.
  bool valid;
  // A bit for each place below that holds a signal's text, not an error's.
  unsigned char signal_places;
  int catalog_changes;
  // The locale's name, up to 23 bytes: every locale glibc ships has a
  // shorter one (ks_IN.UTF-8@devanagari has 22); a longer name, as of a
  // path, is looked up afresh each time.
  char messages[24];
  const char *unknown_words;
  // What each text is of: an error number, or with its bit above set a
  // signal number or one of the signal texts' forms. Kept apart from the
  // texts so that no room goes to padding.
  unsigned char numbers[kKeptTexts];
  const char *texts[kKeptTexts]; // null: nothing kept here
};
static_assert(kTableSize <= 256, "a kept number fits a byte");
static_assert(kKeptTexts <= 8, "a bit for each place fits a byte");
// Initial-exec keeps the access a plain offset from the thread pointer. A
// library with any initial-exec variable has all its thread-local storage
// in the room the loader keeps for them, of which there is little for
// libraries loaded later: so this is kept small.
thread_local Kept kept __attribute__((tls_model("initial-exec")));

// Makes what is kept that of the thread's present language, dropping it
// when the language has changed. Gives false where it cannot be kept.
bool keep_language(const char *messages) {
  const int changes = _nl_msg_cat_cntr;
  if (kept.valid && kept.catalog_changes == changes &&
      same_name(kept.messages, messages)) {
    return true;
  }
  kept.unknown_words = nullptr;
  std::fill(std::begin(kept.texts), std::end(kept.texts), nullptr);
  kept.catalog_changes = changes;
  kept.valid = copy_name(kept.messages, messages);
  return kept.valid;
}

// Runs the lookup on what the thread keeps, made that of its present
// language. Gives null where a signal handler has interrupted the thread's
// own use of it, or where the language's name is too long to keep.
template <typename Lookup>
const char *through_kept(const char *messages, Lookup lookup) {
  if (kept.busy) {
    return nullptr;
  }
  kept.busy = true;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const char *text = keep_language(messages) ? lookup() : nullptr;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  kept.busy = false;
  return text;
}

// What a kept text is of.
struct Key {
  unsigned char number;
  bool signal;
};
// The forms of the real-time and unknown signals' texts, at numbers no
// signal glibc describes has.
constexpr unsigned char kRealTimeForm = 254;
constexpr unsigned char kUnknownSignalForm = 255;

// The text's translation, kept for the key.
const char *kept_translation(Key key, const char *text, const char *messages) {
  const char *result = through_kept(messages, [key, text] {
    const unsigned place = key.number % kKeptTexts;
    const auto bit = static_cast<unsigned char>(1U << place);
    const bool is_signal = (kept.signal_places & bit) != 0;
    if (kept.texts[place] == nullptr || kept.numbers[place] != key.number ||
        is_signal != key.signal) {
      kept.numbers[place] = key.number;
      kept.signal_places = static_cast<unsigned char>(
          key.signal ? kept.signal_places | bit : kept.signal_places & ~bit);
      kept.texts[place] = translated(text);
    }
    return kept.texts[place];
  });
  return result != nullptr ? result : translated(text);
}

const char *translated_text(int number, const char *messages) {
  const char *text = table_text(number);
  if (text == nullptr) {
    return nullptr;
  }
  return kept_translation({static_cast<unsigned char>(number), false}, text,
                          messages);
}

} // namespace

const char *glibc::other_text(int number, const char *messages) {
  if (untranslated(messages)) {
    return table_text(number);
  }
  return translated_text(number, messages);
}

// Every text glibc has lasts: a number it gave none for has none.
const char *made_text(int /*number*/, Scratch & /*scratch*/) { return nullptr; }

// glibc's descriptions; for a real-time signal its number above SIGRTMIN,
// for any other number the number itself, in a text of the form glibc
// gives them, each in the thread's language.
const char *signal_text(int signal, Scratch &scratch) {
  const char *messages = messages_locale();
  const bool plain = untranslated(messages);
  const char *text = sigdescr_np(signal);
  if (text != nullptr) {
    return plain || static_cast<unsigned>(signal) >= kRealTimeForm
               ? text
               : kept_translation({static_cast<unsigned char>(signal), true},
                                  text, messages);
  }
  const bool real_time = signal >= SIGRTMIN && signal <= SIGRTMAX;
  const char *form = real_time ? "Real-time signal %d" : "Unknown signal %d";
  if (!plain) {
    form = kept_translation(
        {real_time ? kRealTimeForm : kUnknownSignalForm, true}, form, messages);
  }
  return number_in(form, real_time ? signal - SIGRTMIN : signal, scratch);
}

const char *unknown_words() {
  const char *messages = messages_locale();
  if (untranslated(messages)) {
    return kUnknownWords;
  }
  const char *words = through_kept(messages, [] {
    if (kept.unknown_words == nullptr) {
      kept.unknown_words = translated(kUnknownWords);
    }
    return kept.unknown_words;
  });
  return words != nullptr ? words : translated(kUnknownWords);
}

} // namespace tav::messages
