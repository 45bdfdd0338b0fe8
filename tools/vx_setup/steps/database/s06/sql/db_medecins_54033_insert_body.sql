if exists
(
  select m.MEDECINS_ID from inserted i, MEDECINS m
  where
    i.MEDECINS_ID <> m.MEDECINS_ID and
    i.LOGIN = m.LOGIN and
    IsNull(i.LOGIN2, '') = IsNull(m.LOGIN2, '') and
    i.RM_DATABASES_ID = m.RM_DATABASES_ID and
    i.LOGIN <> ''
 )
begin
  raiserror 50001 'Cannot INSERT MEDECINS because LOGIN, LOGIN2 already exists.'
  rollback transaction
  return
end
