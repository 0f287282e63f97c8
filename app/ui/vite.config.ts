import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page is served from the shell's own scheme, so every asset path must be
// relative to index.html.
export default defineConfig({
  base: './',
  plugins: [react()],
  server: { port: 1420, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true },
});
