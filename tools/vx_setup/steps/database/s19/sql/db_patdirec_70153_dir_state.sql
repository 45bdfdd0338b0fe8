update PATDIREC set DIR_STATE = case
  when IsNull(CANCELLED, 0) = 1 then 3
  when IsNull(QUANTITY, 0) = IsNull(QUANTITY_DONE, 0) then 2
  else 1 end
where PL_EXAM_ID is not null
and PATDIREC_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
