import { describe, expect, it } from 'vitest';
import { trendHeightBound } from './MainWindow';

describe('the live trend\'s height beside the object browser', () => {
  it.each([
    // [height the two share, tallest trend]
    [628, 251], // 1024 x 700: 40 %, the browser keeps 377 px
    [480, 180], // the browser keeps 300 px
    [400, 120], // never below the trend's own least height
    [2000, 560], // never above its most
    [0, 560], // not measured yet
  ])('%i px shared: at most %i px', (available, bound) => {
    expect(trendHeightBound(available)).toBe(bound);
  });
});
