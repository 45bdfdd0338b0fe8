create or replace trigger tD_PERSON after delete on PERSON for each row
declare numrows INTEGER;
begin
select count(*) into numrows from DEPT
where :old.DEPT_ID = DEPT_ID;
if (numrows > 0) then
  raise_application_error(-20001, 'Cannot DELETE PERSON because DEPT exists.');
end if;
update NOTE
set NOTE.PERSON_ID = NULL
where :old.PERSON_ID = NOTE.PERSON_ID;

delete from CARD
where :old.PERSON_ID = CARD.OWNER_ID;

select count(*) into numrows from BILL
where :old.PERSON_ID = BILL.PAYER_ID;
if (numrows > 0) then
  raise_application_error(-20001, 'Cannot DELETE PERSON because BILL exists.');
end if;

update PASS
set PASS.PERSON_ID = NULL
where :old.PERSON_ID = PASS.PERSON_ID;

delete from VISIT
where :old.PERSON_ID = VISIT.PERSON_ID;

end;
