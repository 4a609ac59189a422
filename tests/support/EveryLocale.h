#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/Locale.h"
#include "utils/container/ScopeGuard.h"

namespace keldb::test {

// Runs `check` with each locale that keldb knows as the current one, "C" first, and puts the default locale back
// afterwards. A failure names the locale that it happened in.
template <class Check>
void InEveryLocale(Check check) {
  const ScopeGuard restore([] { platform::SetCurrentLocale(platform::DefaultLocale()); });
  std::vector<const platform::Locale*> locales = {&platform::ClassicLocale()};
  for (const platform::Locale& locale : platform::InstalledLocales()) locales.push_back(&locale);
  for (const platform::Locale* locale : locales) {
    SCOPED_TRACE(locale->name);
    platform::SetCurrentLocale(*locale);
    check();
  }
}

}  // namespace keldb::test
