export function TasksPanel() {
  return <section aria-label="Tasks" />;
}
