#pragma once
// Fixed arrays indexed from 1, as the model counts soil layers (1 = top) and
// organic-matter zones. Trivially copyable and zero when value-initialised.
#include <cassert>
#include <cstddef>

template <class T, int N>
struct arr1 {
  static_assert(N > 0);
  T v[N];

  T& operator[](int i) {
    assert(i >= 1 && i <= N);
    return v[i - 1];
  }
  const T& operator[](int i) const {
    assert(i >= 1 && i <= N);
    return v[i - 1];
  }

  static constexpr int size() { return N; }
  T* begin() { return v; }
  T* end() { return v + N; }
  const T* begin() const { return v; }
  const T* end() const { return v + N; }

  friend bool operator==(const arr1&, const arr1&) = default;
};
