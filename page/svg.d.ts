// SVG files are imported as their text (bundler loader "text"; a plugin in tests).
declare module "*.svg" {
  const text: string;
  export default text;
}
