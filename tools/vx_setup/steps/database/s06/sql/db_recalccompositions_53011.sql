CREATE PROCEDURE RecalcCompositions
AS
  DECLARE @ServId INT, @ServPrId INT
  DECLARE Servs CURSOR FOR SELECT FM_SERV_ID FROM FM_SERV
  OPEN Servs
  FETCH NEXT FROM Servs INTO @ServId
  WHILE @@FETCH_STATUS = 0
  BEGIN
    EXEC CopyComposition @ServId, @ServPrId OUTPUT
    IF IsNull(@ServPrId, 0) > 0
      EXEC RecalcComposition @ServPrId
    FETCH NEXT FROM Servs INTO @ServId
  END
  CLOSE Servs
  DEALLOCATE Servs
