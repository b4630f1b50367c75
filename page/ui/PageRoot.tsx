import { TimerCard } from "./timer-card/TimerCard";
import { TasksPanel } from "./tasks/TasksPanel";

export function PageRoot() {
  return (
    <main>
      <TimerCard />
      <TasksPanel />
    </main>
  );
}
