import { useCounter } from "../hooks";

export function TimerCard() {
  const counter = useCounter();
  return <article>{counter.formattedTime}</article>;
}
