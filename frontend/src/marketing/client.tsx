// The script of every marketing page: loads the page's module, named by the page's data-page
// attribute (a Swedish copy's from its English original's module), and mounts it over the
// prerendered body. Should that fail, the prerendered page stays as it is.
import { mount_page } from '../site/mount';
import { page_source, type MarketingPageModule } from './page_modules';
import './marketing.css';

const modules = import.meta.glob<MarketingPageModule>('./pages/**/*.tsx');
const name = document.getElementById('app')?.dataset.page ?? '';
const source = page_source(name, (key) => key in modules);
if (source) {
  modules[source.key]!().then(
    (module) => {
      const version = source.copy ? module.sv : module;
      if (version) mount_page(version.Page);
      else console.error(`[Kivo] No script for page ${name}`);
    },
    (error: unknown) => console.error('[Kivo] Page script failed to load:', error),
  );
} else {
  console.error(`[Kivo] No script for page ${name}`);
}
