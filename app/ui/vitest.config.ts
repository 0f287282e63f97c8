import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    // Room for a machine several times slower than a quiet one (CI beside
    // a parallel build): a limit only catches a test that hangs.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    // CTest runs this beside other tests and reserves four processors for
    // it: more workers would only queue behind each other and a worker that
    // does not start within vitest's own limit fails the run.
    maxWorkers: 4,
  },
});
