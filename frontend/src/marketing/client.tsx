// The script of every marketing page: loads the page's own module, named by the page's
// data-page attribute, and mounts it over the prerendered body. Should that fail, the
// prerendered page stays as it is.
import { mount_page } from '../site/mount';
import { page_module_key, type MarketingPageModule } from './page_modules';
import './marketing.css';

const modules = import.meta.glob<MarketingPageModule>('./pages/**/*.tsx');
const name = document.getElementById('app')?.dataset.page ?? '';
const load = modules[page_module_key(name)];
if (load) {
  load().then(
    (module) => mount_page(module.Page),
    (error: unknown) => console.error('[Kivo] Page script failed to load:', error),
  );
} else {
  console.error(`[Kivo] No script for page ${name}`);
}
