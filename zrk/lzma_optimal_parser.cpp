// The optimal parser of algorithms 1 and 2: prices every way of coding the
// next bytes with the current model, keeps the cheapest path to each offset
// and hands the chosen path out one item per call.
#include <algorithm>

#include "zrk/lzma_encoder.h"
#include "zrk/match_length.h"

using namespace lzma_model;

// The stamp tags each literal_memo entry with the parse that filled it, so starting a parse makes
// every old entry stale without clearing the table. At 0x10000 the stamp would no longer fit above
// the 16-bit price, so the table is zeroed and numbering restarts at 1. Stamp 0 is never current,
// so a zeroed entry never matches.
void lzma_encoder::start_parse() {
  if (++parse_stamp == 0x10000) {
    std::fill(literal_memo.begin(), literal_memo.end(), 0u);
    parse_stamp = 1;
  }
}

inline std::uint32_t lzma_encoder::parse_literal_price(std::uint32_t position,
                                                       std::uint32_t previous, bool matched,
                                                       std::uint32_t match_byte,
                                                       std::uint32_t byte) {
  // A matched literal whose byte differs from its match byte is priced in contexts that depend on
  // the match byte up to the first differing bit, so it is priced fresh every time.
  if (matched && match_byte != byte)
    return literal_price(position, previous, true, match_byte, byte);
  std::uint32_t index = literals.coder_index(position, previous);
  // When matched and equal, every bit agrees with the match byte, so passing byte as its own match
  // byte gives the same price. The key packs the coder index, the matched flag and the byte.
  // Example: coder 5, matched, byte 0x41 gives ((5<<1|1)<<8)|0x41 = 0xB41.
  std::uint32_t& entry = literal_memo[(((index << 1) | std::uint32_t(matched)) << 8) | byte];
  if ((entry >> 16) == parse_stamp) return entry & 0xFFFF;
  // At most 8 bits of at most ~9 bits each (in 1/64 bit): fits 16 bits.
  std::uint32_t price = lzma_literal_encoder::price(literals.coder_at(index), matched, byte, byte);
  entry = (parse_stamp << 16) | price;
  return price;
}

// Returns (length, back), where back is a repeat index below repeat_distances, a distance plus
// repeat_distances, or literal_back. A new parse runs only when the previous path has been handed
// out completely.
lzma_encoder::item lzma_encoder::next_item(std::uint32_t position) {
  lzma_optimum_entry* const opt = optimum.get();
  // After reverse_path, each entry on the chosen path holds in previous_offset the offset where
  // its step ends. Pending steps are therefore handed out one per call without parsing again.
  if (optimum_current_index != optimum_end_index) {
    const lzma_optimum_entry& step = opt[optimum_current_index];
    std::uint32_t length = step.previous_offset - optimum_current_index;
    std::uint32_t back = step.back;
    optimum_current_index = step.previous_offset;
    return {length, back};
  }
  optimum_current_index = optimum_end_index = 0;
  start_parse();

  std::uint32_t main_length;
  // The previous parse stopped at a position whose matches were already read. That length is
  // reused, so the finder is not read twice at one position.
  if (longest_match_found) {
    main_length = longest_match_length;
    longest_match_found = false;
  } else {
    main_length = read_matches();
  }

  std::uint32_t reps[repeat_distances];
  std::uint32_t rep_lengths[repeat_distances];
  std::uint32_t best = 0;
  for (std::uint32_t i = 0; i < repeat_distances; ++i) {
    reps[i] = repeats[i];
    rep_lengths[i] = repeat_length(reps[i]);
    if (rep_lengths[i] > rep_lengths[best]) best = i;
  }
  // A repeat longer than fast_bytes is taken at once, without pricing. read_matches has already
  // moved past its first byte, so only length - 1 positions are skipped.
  if (rep_lengths[best] > fast_bytes) {
    std::uint32_t length = rep_lengths[best];
    skip(length - 1);
    return {length, best};
  }
  if (main_length > fast_bytes) {
    skip(main_length - 1);
    return {main_length, distances[fast_bytes] + repeat_distances};
  }

  const unsigned char* data = coding_data();
  std::uint32_t current_byte = data[0];
  // Distances are stored one less than the byte gap, hence the -1. This is the byte at repeat 0's
  // distance, the reference for a matched literal and for a short repeat.
  std::uint32_t match_byte = data[-std::ptrdiff_t(reps[0]) - 1];
  std::uint32_t pos_state = position & pos_state_mask;

  opt[0].state = state;
  std::copy_n(reps, repeat_distances, opt[0].repeats);
  // Offset 1 starts as a literal. It is a matched literal when the previous item was a match.
  opt[1].price = bit_price_0(is_match[state][pos_state]) +
                 parse_literal_price(position, previous_byte, previous_was_match, match_byte,
                                     current_byte);
  opt[1].back = literal_back;
  opt[1].literal_before = false;
  opt[1].previous_offset = 0;
  std::uint32_t match_price = bit_price_1(is_match[state][pos_state]);
  std::uint32_t rep_match_price = match_price + bit_price_1(is_rep[state]);
  // A short repeat codes one byte at repeat 0's distance as back 0. It replaces the literal only
  // when it is strictly cheaper.
  if (match_byte == current_byte) {
    std::uint32_t price = rep_match_price + short_repeat_price(state, pos_state);
    if (price < opt[1].price) {
      opt[1].price = price;
      opt[1].back = 0;
    }
  }
  // With no match of two bytes or more, only the one-byte choices just priced remain.
  if (main_length < 2) return {1, opt[1].back};

  // When a repeat is at least as long as the longest match, normal matches are not priced. Zeroing
  // main_length also makes the infinite fill below start at 2.
  if (main_length <= rep_lengths[best]) {
    main_length = 0;
  } else {
    std::uint32_t normal_match_price = match_price + bit_price_0(is_rep[state]);
    for (std::uint32_t len = 2; len <= main_length; ++len) {
      lzma_optimum_entry& e = opt[len];
      e.price = normal_match_price + distance_length_price(distances[len], len, pos_state);
      e.previous_offset = 0;
      e.back = distances[len] + repeat_distances;
      e.literal_before = false;
    }
  }
  // Offsets main_length + 1 through end are reachable only by repeats. They start at
  // infinite_price so the repeat loop can lower them.
  std::uint32_t end = std::max(main_length, rep_lengths[best]);
  for (std::uint32_t len = std::max<std::uint32_t>(main_length + 1, 2); len <= end; ++len)
    opt[len].price = infinite_price;

  for (std::uint32_t i = 0; i < repeat_distances; ++i) {
    for (std::uint32_t len = 2; len <= rep_lengths[i]; ++len) {
      std::uint32_t price = rep_match_price + repeat_price(i, len, state, pos_state);
      lzma_optimum_entry& e = opt[len];
      if (price < e.price) {
        e.price = price;
        e.previous_offset = 0;
        e.back = i;
        e.literal_before = false;
      }
    }
  }

  // Extends the priced range. Each offset newly brought in starts at infinite_price, so the first
  // real candidate wins the comparison.
  auto reach = [&](std::uint32_t offset) {
    while (end < offset) opt[++end].price = infinite_price;
  };

  // Offsets are finished in increasing order, so opt[cur] already holds its cheapest path. When
  // cur reaches end, no candidate reaches further and the path is final.
  for (std::uint32_t cur = 1;; ++cur) {
    if (cur == end) return reverse_path(cur);

    // State and repeat distances at cur, from the last step of its path.
    lzma_optimum_entry& here = opt[cur];
    // An entry reached by literal-then-repeat-0 has its literal at previous_offset - 1. With
    // two_steps_before, a match from previous_offset2 precedes that literal, so the state walks
    // through match, then literal, then (below) repeat.
    std::uint32_t from = here.previous_offset;
    std::uint32_t s;
    if (here.literal_before) {
      --from;
      if (here.two_steps_before) {
        s = opt[here.previous_offset2].state;
        s = here.back2 < repeat_distances ? after_repeat(s) : after_match(s);
      } else {
        s = opt[from].state;
      }
      s = after_literal(s);
    } else {
      s = opt[from].state;
    }
    // A one-byte step is a literal or a short repeat, and neither changes the repeat distances.
    if (from == cur - 1) {
      s = here.back == 0 ? after_short_repeat(s) : after_literal(s);
      std::copy_n(opt[from].repeats, repeat_distances, reps);
    } else {
      std::uint32_t back;
      if (here.literal_before && here.two_steps_before) {
        from = here.previous_offset2;
        back = here.back2;
        s = after_repeat(s);
      } else {
        back = here.back;
        s = back < repeat_distances ? after_repeat(s) : after_match(s);
      }
      const std::uint32_t* before = opt[from].repeats;
      // A repeat moves its distance to the front and shifts the ones ahead of it down by one; a
      // match pushes its new distance in front and drops the last. Example: before {a,b,c,d}, back
      // 2 gives {c,a,b,d}, and a match of distance x gives {x,a,b,c}.
      if (back < repeat_distances) {
        reps[0] = before[back];
        std::uint32_t i = 1;
        for (; i <= back; ++i) reps[i] = before[i - 1];
        for (; i < repeat_distances; ++i) reps[i] = before[i];
      } else {
        reps[0] = back - repeat_distances;
        for (std::uint32_t i = 1; i < repeat_distances; ++i) reps[i] = before[i - 1];
      }
    }
    here.state = s;
    std::copy_n(reps, repeat_distances, here.repeats);

    // Matches are read in offset order, because each read_matches call moves the finder on by one
    // position.
    std::uint32_t new_length = read_matches();
    // A match longer than fast_bytes ends the parse here. Its length is kept for the next call,
    // which starts from this position.
    if (new_length > fast_bytes) {
      longest_match_length = new_length;
      longest_match_found = true;
      return reverse_path(cur);
    }

    const std::uint32_t cur_price = here.price;
    const std::uint32_t cur_position = coding_position() + cur;
    data = finder.at(cur_position);
    current_byte = data[0];
    match_byte = data[-std::ptrdiff_t(reps[0]) - 1];
    const std::uint32_t cur_pos = position + cur;
    pos_state = cur_pos & pos_state_mask;

    // The literal is matched when the state at cur follows a match. data[-1] is the preceding
    // byte, the literal coder's context.
    const std::uint32_t literal_path_price =
        cur_price + bit_price_0(is_match[s][pos_state]) +
        parse_literal_price(cur_pos, data[-1], !literal_state(s), match_byte, current_byte);
    lzma_optimum_entry& next = opt[cur + 1];
    bool next_is_literal = false;
    if (literal_path_price < next.price) {
      next.price = literal_path_price;
      next.previous_offset = cur;
      next.back = literal_back;
      next.literal_before = false;
      next_is_literal = true;
    }

    match_price = cur_price + bit_price_1(is_match[s][pos_state]);
    rep_match_price = match_price + bit_price_1(is_rep[s]);
    // The short repeat is skipped when next is already reached by a repeat 0 that began before
    // cur, since that step ends at the same offset with the same distance. The <= makes a short
    // repeat win a tie.
    if (match_byte == current_byte && !(next.previous_offset < cur && next.back == 0)) {
      std::uint32_t price = rep_match_price + short_repeat_price(s, pos_state);
      if (price <= next.price) {
        next.price = price;
        next.previous_offset = cur;
        next.back = 0;
        next.literal_before = false;
      }
    }

    // Lengths are capped by the room left in optimum and by how far the finder has read past cur.
    std::uint32_t available =
        std::min(optimum_size - 1 - cur, finder.stream_position - cur_position);
    if (available < 2) continue;
    available = std::min(available, fast_bytes);

    // A literal, then repeat 0.
    if (available >= 3 && !next_is_literal) {
      // This is tried only when the literal at cur lost to another path into cur + 1; had it won,
      // this repeat is found when cur + 1 is processed. t counts the bytes after the literal that
      // match at repeat 0's distance, which the literal leaves unchanged.
      std::uint32_t t =
          match_length(data, data - (std::ptrdiff_t(reps[0]) + 1), 1, available) - 1;
      if (t >= 2) {
        std::uint32_t s2 = after_literal(s);
        std::uint32_t pos_state2 = (cur_pos + 1) & pos_state_mask;
        std::uint32_t price = literal_path_price + bit_price_1(is_match[s2][pos_state2]) +
                              bit_price_1(is_rep[s2]) + repeat_price(0, t, s2, pos_state2);
        reach(cur + 1 + t);
        lzma_optimum_entry& e = opt[cur + 1 + t];
        if (price < e.price) {
          e.price = price;
          e.previous_offset = cur + 1;
          e.back = 0;
          e.literal_before = true;
          e.two_steps_before = false;
        }
      }
    }

    for (std::uint32_t i = 0; i < repeat_distances; ++i) {
      std::ptrdiff_t back = std::ptrdiff_t(reps[i]) + 1;
      // Checking two bytes first rejects most distances before the full comparison.
      if (data[0] != data[-back] || data[1] != data[1 - back]) continue;
      std::uint32_t len = match_length(data, data - back, 2, available);
      reach(cur + len);
      std::uint32_t base = rep_match_price + pure_repeat_price(i, s, pos_state);
      // Every length from the longest down to 2 is priced, because a shorter repeat may end where
      // a cheaper continuation starts.
      for (; len >= 2; --len) {
        std::uint32_t price = base + repeat_lengths.table_price(len - min_match, pos_state);
        lzma_optimum_entry& e = opt[cur + len];
        if (price < e.price) {
          e.price = price;
          e.previous_offset = cur;
          e.back = i;
          e.literal_before = false;
        }
      }
    }

    if (new_length > available) new_length = available;
    // A two-byte match at far_pair_distance or beyond is skipped.
    if (new_length < 2 || (new_length == 2 && distances[2] >= far_pair_distance)) continue;
    const std::uint32_t normal_match_price = match_price + bit_price_0(is_rep[s]);
    reach(cur + new_length);

    // Distance prices depend only on the distance and the length class, and
    // each distance covers one run of lengths, so both are worked out once
    // per run.
    std::uint32_t price_distance = 0xFFFFFFFF, price_class = 0, cached_price = 0;
    std::uint32_t run_distance = 0xFFFFFFFF;
    std::uint32_t equal_run = 0;  // bytes equal at run_distance from cur, up to available
    // The state-dependent prices of a match's trailing literal and repeat 0,
    // per position state: the same for every length tried from cur.
    std::uint32_t literal_after_match[max_position_states];
    std::uint32_t repeat_after_literal[max_position_states];
    bool tail_prices_ready = false;
    for (std::uint32_t len = new_length; len >= 2; --len) {
      const std::uint32_t distance = distances[len];
      std::uint32_t price = infinite_price;
      if (len != 2 || distance < far_pair_distance) {
        // Lengths 2, 3, 4 and 5-and-up form classes 0 to 3. For example, len 2 gives 0 and len 7
        // gives 3.
        std::uint32_t c = std::min<std::uint32_t>(len - min_match, length_classes - 1);
        if (distance != price_distance || c != price_class) {
          price_distance = distance;
          price_class = c;
          cached_price = distance_price(distance, c);
        }
        price = normal_match_price + cached_price +
                match_lengths.table_price(len - min_match, pos_state);
      }
      lzma_optimum_entry& e = opt[cur + len];
      if (price < e.price) {
        e.price = price;
        e.previous_offset = cur;
        e.back = distance + repeat_distances;
        e.literal_before = false;
      }
      // Only algorithm 2 goes on to try match, literal, repeat 0.
      if (!max_mode) continue;
      if (distance != run_distance) {
        // The longest length of a run comes first; its bytes are known equal.
        equal_run = match_length(data, data - (std::ptrdiff_t(distance) + 1), len, available);
        run_distance = distance;
      }

      // A match, a literal, then repeat 0 at the same distance.
      std::uint32_t t;
      // Example: equal_run 10 and len 6. The byte at 6 equals its match byte, repeat 0 covers
      // bytes 7 to 9, so t = 3 and the entry lands at cur + 10. At len == equal_run the byte
      // differs, so the bytes after it are compared afresh.
      if (len < equal_run) {
        t = equal_run - len - 1;
      } else {
        std::uint32_t k =
            match_length(data, data - (std::ptrdiff_t(distance) + 1), len + 1, available);
        t = k > len + 1 ? k - len - 1 : 0;
      }
      if (t < 2) continue;
      // These prices are filled once per cur, and only when some length qualifies; s2 and s3 are
      // the same for every length.
      if (!tail_prices_ready) {
        const std::uint32_t s2 = after_match(s), s3 = after_literal(s2);
        for (std::uint32_t ps = 0; ps <= pos_state_mask; ++ps) {
          literal_after_match[ps] = bit_price_0(is_match[s2][ps]);
          repeat_after_literal[ps] = bit_price_1(is_match[s3][ps]) + bit_price_1(is_rep[s3]) +
                                     pure_repeat_price(0, s3, ps);
        }
        tail_prices_ready = true;
      }
      std::uint32_t pos_state2 = (cur_pos + len) & pos_state_mask;
      std::uint32_t pos_state3 = (cur_pos + len + 1) & pos_state_mask;
      // The literal after the match is matched against the byte at the same distance, because a
      // match leaves a non-literal state.
      std::uint32_t price2 =
          price + literal_after_match[pos_state2] +
          parse_literal_price(cur_pos + len, data[len - 1], true,
                              data[std::ptrdiff_t(len) - std::ptrdiff_t(distance) - 1],
                              data[len]) +
          repeat_after_literal[pos_state3] +
          repeat_lengths.table_price(t - min_match, pos_state3);
      // The entry packs three steps into one. previous_offset is where the repeat starts, just
      // after the literal; previous_offset2 and back2 are the match from cur. The state code above
      // and reverse_path unpack them.
      std::uint32_t offset = cur + len + 1 + t;
      reach(offset);
      lzma_optimum_entry& e2 = opt[offset];
      if (price2 < e2.price) {
        e2.price = price2;
        e2.previous_offset = cur + len + 1;
        e2.back = 0;
        e2.literal_before = true;
        e2.two_steps_before = true;
        e2.previous_offset2 = cur;
        e2.back2 = distance + repeat_distances;
      }
    }
  }
}

// Turns the backward links from optimum_end_index into forward links. Each entry on the path then
// holds the end of the step starting there and that step's back.
lzma_encoder::item lzma_encoder::reverse_path(std::uint32_t cur) {
  lzma_optimum_entry* const opt = optimum.get();
  optimum_end_index = cur;
  std::uint32_t from = opt[cur].previous_offset;
  std::uint32_t back = opt[cur].back;
  do {
    // A packed entry is split into real steps: a literal from from - 1 to from and, with
    // two_steps_before, the match ending at from - 1. The parse is over, so those entries' own
    // cheapest links are no longer needed.
    if (opt[cur].literal_before) {
      opt[from].back = literal_back;
      opt[from].literal_before = false;
      opt[from].previous_offset = from - 1;
      if (opt[cur].two_steps_before) {
        opt[from - 1].literal_before = false;
        opt[from - 1].previous_offset = opt[cur].previous_offset2;
        opt[from - 1].back = opt[cur].back2;
      }
    }
    // Each pass reads the backward link stored at the step's start before overwriting it with the
    // forward link to cur.
    std::uint32_t step_start = from;
    std::uint32_t step_back = back;
    back = opt[step_start].back;
    from = opt[step_start].previous_offset;
    opt[step_start].back = step_back;
    opt[step_start].previous_offset = cur;
    cur = step_start;
  } while (cur != 0);
  // Example: the path 0, match to 3, then literal to 4, leaves opt[0] = {3, match} and opt[3] =
  // {4, literal}. This call returns (3, match). The next call returns (1, literal), after which
  // current equals end at 4.
  optimum_current_index = opt[0].previous_offset;
  return {optimum_current_index, opt[0].back};
}
