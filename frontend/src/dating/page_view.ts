// The page view of the dating pages in other languages.
export function report_dating_page_view(): void {
  // wired to the site tracker when it lands
}
